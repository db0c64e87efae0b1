// Fuzzes the reader of a view's stored condition: any bytes as a VIEWWHER note are read
// without a byte outside them, and a note that reads back is written again to the same
// tokens; tokenizing and rebuilding any text keeps to the stored limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "storage/views/view_where.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zent;
  // The note in a buffer of exactly its size, so that AddressSanitizer sees any overread.
  std::vector<uint8_t> note(data, data + size);
  std::vector<std::string> tokens;
  if (decode_view_where(note.data(), note.size(), tokens) == WhereRead::Ok) {
    const std::vector<uint8_t> again = encode_view_where(tokens);
    std::vector<std::string> back;
    // Damaged counts may share words between tokens; written out again they need their own.
    const WhereRead r = decode_view_where(again.data(), again.size(), back);
    if (view_where_size(tokens) <= kMaxWhere && (r != WhereRead::Ok || back != tokens)) std::abort();
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> t = tokenize_condition(text);
  if (t.size() > size_t(kMaxWhereTokens)) std::abort();
  (void)rebuild_condition(t);
  return 0;
}
