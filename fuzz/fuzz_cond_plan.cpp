// Fuzzes the scan's condition plans against the condition's own code: any text that
// compiles as a WHERE condition selects the same rows of a table of every column type,
// fails at the same row with the same error, whether its sequences run from a plan or as
// code. A difference traps.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "storage/catalog/catalog.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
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
    x.e = fuzz::engine_with_database("plan");
    Engine& e = *x.e;
    x.table = create_table(e, "T",
                           {{"S", "", T_TEXT, 8, false}, {"N", "", T_INTEGER, 1, false}, {"R", "", T_REAL, 1, false},
                            {"D", "", T_DATE, 1, false}, {"C", "", T_CURRENCY, 1, false}, {"M", "", T_NOTE, 1, false},
                            {"T", "", T_TIME, 1, false}, {"F", "", T_DOUBLE, 1, false}},
                           false);
    if (x.table < 0) abort();
    fuzz::append_row(e, x.table, {"Jones", "0", "1.5", "01/02/90", "3.25", "note one", "10:00:00", "2.5"});
    fuzz::append_row(e, x.table, {"smith", "10", "-2", "12/31/99", "0", "Two", "23:59:59", "-1"});
    fuzz::append_row(e, x.table, {"", "", "", "", "", "", "", ""});
    fuzz::append_row(e, x.table, {"J*n", "-5", "0.25", "06/15/95", "-1.5", "x", "00:00:01", "1e10"});
    fuzz::append_row(e, x.table, {"ab  ", "40", "1e3", "02/29/96", "1000", "three 3", "12:30:00", "0"});
    return x;
  }();
  return f;
}

struct Outcome {
  std::vector<int32_t> rows;
  bool failed = false;
  int error = 0;
  bool operator==(const Outcome& o) const { return rows == o.rows && failed == o.failed && error == o.error; }
};

Outcome scan(Engine& e, int table, const CondView& cond, bool use_plan) {
  Outcome o;
  e.vm.pending_error = 0;
  ConditionTest test;
  test.use_plan = use_plan;
  test.cond = &cond;
  test.row.set_table(e, table);
  RowCursor c;
  scan_open(e, c, table_info_load(e, table), ConditionTest::test, &test);
  while (scan_next(e, c) == 1) o.rows.push_back(c.current);
  o.failed = test.failed;
  o.error = e.vm.pending_error;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 400) return 0;
  Fixture& f = fixture();
  Engine& e = *f.e;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<uint8_t> work(kWorkAreaSize, 0);
  CompileInfo info;
  if (!expr_compile(e, kModeWhere, text, work.data(), work.size(), &info)) return 0;
  CondView cond;
  if (!cond_read(work.data(), info.size, cond)) __builtin_trap();
  const TempMark mark = temp_mark(e);
  try {
    const Outcome code = scan(e, f.table, cond, false);
    const Outcome planned = scan(e, f.table, cond, true);
    if (!(code == planned)) __builtin_trap();
  } catch (const ProgramEnd&) {
    abort();  // nothing in a condition over sound rows may end the program
  }
  temp_reset(e, mark);
  return 0;
}
