// Fuzzes ENTER from a file: the input's first bytes give a form's master fields (their lines
// and columns, some of two lines or not enterable), the next ones typed-ahead keys, the rest
// is the file. The reader must end, hand each field no more than its columns and 256
// characters, and add exactly one row per record started.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "screens/enter_file.h"
#include "screens/form_def.h"
#include "values/value_store.h"

namespace {

struct Checker : zent::EnterFileRows {
  long started = 0, added = 0;
  bool open = false;
  uint8_t refuse = 0;
  void new_row() override {
    if (open) __builtin_trap();
    open = true;
    ++started;
  }
  bool store(const zent::EnterFileField& f, std::string_view text) override {
    if (!open || text.size() > zent::kEnterLineMax) __builtin_trap();
    const long width = long(f.right) - std::max(f.left, 1) + 1;
    if (long(text.size()) > std::max(0L, width)) __builtin_trap();
    return text.empty() || uint8_t(text[0]) != refuse;
  }
  void add_row() override {
    if (!open) __builtin_trap();
    open = false;
    ++added;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zent;
  if (size < 3) return 0;
  auto e = std::make_unique<Engine>();
  if (!values_init(*e, StoreSizes{})) return 0;
  e->console.script_keys = true;
  FormDef f;
  f.name = "F";
  f.tables.resize(1);
  f.tables[0].options = data[0] & 0x80 ? 1000 : 0;
  const size_t nfields = std::min<size_t>(data[0] & 7, (size - 2) / 4);
  size_t at = 1;
  for (size_t i = 0; i < nfields; ++i, at += 4) {
    FormField fd;
    fd.type = 3;
    const int top = int(int8_t(data[at])) % 12;
    fd.rect = FormRect{top, int(int8_t(data[at + 1])) * 3, top + (data[at + 3] & 0x40 ? 1 : 0), int(data[at + 2]) * 2};
    fd.options = data[at + 3] & 1 ? 100 : 110;
    fd.variable = data[at + 3] & 2;
    fd.computed = data[at + 3] & 4;
    f.tables[0].fields.push_back(fd);
  }
  if (at >= size) return 0;
  const size_t nkeys = std::min<size_t>(data[at] & 3, (size - at - 1) / 2);
  Checker rows;
  rows.refuse = data[at];
  ++at;
  for (size_t i = 0; i < nkeys; ++i, at += 2)
    e->console.script.keys.push_back({uint16_t(data[at] | data[at + 1] << 8), (data[at] & 1) != 0});
  EnterFilePlan plan;
  if (!plan_enter_file(*e, f, plan)) return 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + at, size - at);
  EnterFileLines lines(file);
  try {
    const EnterFileResult r = enter_rows_from_lines(*e, plan, lines, rows);
    if (r.records != rows.added || rows.open || rows.started != rows.added) __builtin_trap();
    if (r.records > long(std::count(file.begin(), file.end(), '\n')) + 1) __builtin_trap();
  } catch (const ProgramEnd&) {
  }
  return 0;
}
