// Fuzzes the run-time form of damaged inline conditions (a header word and the bytes after
// it, as an instruction carries them; compiled from text and then damaged, or raw): the key-term walk, the IN lists and the selection built
// on them never read outside the condition, and a condition that runs selects the same rows
// through a key as through a scan (unless LIMIT or COUNT make the order matter). A difference
// traps; a fatal error (too many lists, a condition too long) is a clean end.
#include <stdlib.h>

#include <string.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "expr/compiler/compiler.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"
#include "values/value_store.h"
#include "fuzz_db.h"

namespace {

using namespace zent;

struct Fixture {
  std::unique_ptr<Engine> e;
  int table = -1;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    x.e = fuzz::engine_with_database("run");
    Engine& e = *x.e;
    x.table = create_table(e, "T",
                           {{"S", "", T_TEXT, 4, true}, {"N", "", T_INTEGER, 1, true}, {"R", "", T_REAL, 1, true},
                            {"D", "", T_DATE, 1, true}, {"C", "", T_CURRENCY, 1, false}, {"M", "", T_NOTE, 1, false},
                            {"T", "", T_TIME, 1, false}, {"F", "", T_DOUBLE, 1, true}},
                           false);
    if (x.table < 0) abort();
    fuzz::append_row(e, x.table, {"Jo", "0", "1.5", "01/02/90", "3.25", "note one", "10:00:00", "2.5"});
    fuzz::append_row(e, x.table, {"smi", "10", "-2", "12/31/99", "0", "Two", "23:59:59", "-1"});
    fuzz::append_row(e, x.table, {"", "", "", "", "", "", "", ""});
    fuzz::append_row(e, x.table, {"J*n", "-5", "0", "06/15/95", "-1.5", "x", "00:00:01", "0"});
    fuzz::append_row(e, x.table, {"ab", "10", "-0", "02/29/96", "1000", "three 3", "12:30:00", "-0"});
    return x;
  }();
  return f;
}

// The positions a selection delivers (sorted), or nothing when it failed.
bool select_rows(Engine& e, int table, CondRun& run, bool keys, std::vector<int32_t>& out) {
  Selection s;
  SelectOptions opt;
  opt.use_keys = keys;
  opt.warn_empty = false;
  if (open_selection(e, s, table, &run, nullptr, opt) != 0) return false;
  for (int n = 0; n < 100 && selection_next(e, s) == 1; ++n) out.push_back(s.current);
  const bool failed = s.failed;
  close_selection(e, s);
  std::sort(out.begin(), out.end());
  return !failed;
}

}  // namespace

// The input: condition text up to a zero byte, compiled as a WHERE condition, then pairs of
// (offset, mask) bytes that damage the compiled bytes after the header; or, without a zero
// byte in front of 4000 bytes, the header word and the bytes themselves.
bool condition_of(Engine& e, const uint8_t* data, size_t size, uint16_t& header, std::vector<uint8_t>& bytes) {
  const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size < 400 ? size : 400));
  if (!zero) {
    if (size < 2 || size > 2 + 0x0FFF) return false;
    header = uint16_t(rd16(data) & 0xF000) | uint16_t((size - 2) & 0x0FFF);
    bytes.assign(data + 2, data + size);
    return true;
  }
  const std::string text(reinterpret_cast<const char*>(data), size_t(zero - data));
  std::vector<uint8_t> area(kWorkAreaSize, 0);
  CompileInfo info;
  if (!expr_compile(e, kModeWhere, text, area.data(), area.size(), &info)) return false;
  const uint16_t len = rd16(area.data());
  header = rd16(area.data() + 3);
  bytes.assign(area.begin() + 5, area.begin() + 2 + len);
  for (const uint8_t* d = zero + 1; d + 1 < data + size; d += 2)
    if (!bytes.empty()) bytes[d[0] % bytes.size()] ^= d[1];
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  Engine& e = *f.e;
  uint16_t header = 0;
  std::vector<uint8_t> bytes;
  if (!condition_of(e, data, size, header, bytes)) return 0;
  const TempMark mark = temp_mark(e);
  try {
    e.vm.pending_error = 0;
    CondRun run;
    if (cond_run_open(e, run, header, bytes, f.table) == 0) {
      std::vector<int32_t> keyed, scanned;
      const bool a = select_rows(e, f.table, run, true, keyed);
      const bool b = select_rows(e, f.table, run, false, scanned);
      const bool order_free = run.initial_limit == -1 && !run.view.has_second();
      if (a && b && order_free && keyed != scanned) __builtin_trap();
    }
  } catch (const ProgramEnd&) {
    // A fatal error of the condition's own limits ends the program cleanly.
    e.console.ended = false;
  }
  temp_reset(e, mark);
  return 0;
}
