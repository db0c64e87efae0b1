// Fuzzes the run-time compiler in every mode and the reader of compiled conditions:
// compilation never writes outside its work area, every condition it produces reads
// back, and any bytes given to the reader are refused or read within their bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "platform/bytes.h"
#include "values/value_store.h"

namespace {

zent::Engine& engine() {
  static zent::Engine* e = [] {
    auto* en = new zent::Engine;
    en->opts.headless = true;
    zent::values_init(*en, zent::StoreSizes{});
    return en;
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // First byte: mode (bits 0-1) and work area size (bits 2-3); the rest is the text.
  if (size < 1) return 0;
  const int mode = data[0] & 3;
  static constexpr size_t kSizes[] = {zent::kWorkAreaSize, zent::kSmallWorkAreaSize, 1300, 1216};
  const size_t area = kSizes[(data[0] >> 2) & 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  zent::Engine& e = engine();
  // Guard bytes after the area catch a write past its end.
  std::vector<uint8_t> work(area + 64, 0xA5);
  zent::CompileInfo info;
  if (zent::expr_compile(e, mode, text, work.data(), area, &info)) {
    if (info.size > area || info.size != size_t(zent::rd16(work.data())) + 2) __builtin_trap();
    for (size_t i = area; i < work.size(); ++i)
      if (work[i] != 0xA5) __builtin_trap();
    if (mode != zent::kModeExpression) {
      zent::CondView v;
      if (!zent::cond_read(work.data(), info.size, v)) __builtin_trap();
    }
  }
  // The reader on the raw bytes, as a work-area form and as inline data.
  zent::CondView v;
  zent::cond_read(data, size, v);
  if (size >= 2) zent::cond_read_inline(zent::rd16(data), data + 2, size - 2, v);
  return 0;
}
