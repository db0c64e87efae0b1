// Fuzzes the message-file reader: any bytes compose every message of the index within the
// 79-character limit, with arguments taken from the input too, and never read out of range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "messages/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte gives the length of the argument text, which is cut into eight slots.
  if (size == 0) return 0;
  const size_t arg_len = std::min<size_t>(data[0], size - 1);
  const std::string args(reinterpret_cast<const char*>(data + 1), arg_len);
  zent::Messages m;
  zent::messages_load(m, std::vector<uint8_t>(data + 1 + arg_len, data + size));
  const size_t slot = args.size() / 8 + 1;
  for (int k = 1; k <= 8; ++k) {
    const size_t from = std::min(args.size(), size_t(k - 1) * slot);
    zent::set_message_arg(m, std::string_view(args).substr(from, slot), k);
  }
  if (m.arg_buf.size() > zent::kMessageMax) __builtin_trap();
  for (int16_t n : zent::message_index()) {
    const zent::MessageText t = zent::message_text(m, n);
    if (t.text.size() > zent::kMessageMax) __builtin_trap();
    if (zent::message_continuation(m, n).size() > zent::kMessageRecord) __builtin_trap();
  }
  return 0;
}
