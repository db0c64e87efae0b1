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

namespace {

using namespace zent;

struct Fixture {
  std::unique_ptr<Engine> e;
  int table = -1;
};

void append(Engine& e, int t, const std::vector<std::string>& values) {
  TableInfo info = table_info_load(e, t);
  const TableLayout l = table_layout(e, t);
  uint8_t row[kMaxRowLength];
  size_t len = row_init(l, row);
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].empty()) continue;
    if (l.columns[i].type == T_TEXT || l.columns[i].type == T_NOTE) {
      row_store_chars(e, l, i, row, len, values[i]);
    } else {
      const TempMark mark = temp_mark(e);
      row_store_value(e, l, i, row, len, make_text(e, values[i]));
      temp_reset(e, mark);
    }
  }
  AppendStream s;
  open_append(e, s, info);
  insert_row(e, info, s, row, row_with_slack(l, row, len));
  close_append(e, s);
  table_info_store(e, info);
}

Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    char tmpl[] = "/tmp/zent-fuzz-plan-XXXXXX";
    const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    x.e = std::make_unique<Engine>();
    Engine& e = *x.e;
    e.opts.headless = true;
    values_init(e, StoreSizes{});
    os_init(e.os, {{'C', dir}});
    e.console.script_keys = true;
    e.vm.frames[0].temp_mark = temp_mark(e);
    e.vm.call_code_depth = 1;  // as a command's guarded invocation runs conditions
    e.vm.expect_type[0] = kAnyType;
    if (create_database(e, "DB") != 0) abort();
    x.table = create_table(e, "T",
                           {{"S", "", T_TEXT, 8, false}, {"N", "", T_INTEGER, 1, false}, {"R", "", T_REAL, 1, false},
                            {"D", "", T_DATE, 1, false}, {"C", "", T_CURRENCY, 1, false}, {"M", "", T_NOTE, 1, false},
                            {"T", "", T_TIME, 1, false}, {"F", "", T_DOUBLE, 1, false}},
                           false);
    if (x.table < 0) abort();
    append(e, x.table, {"Jones", "0", "1.5", "01/02/90", "3.25", "note one", "10:00:00", "2.5"});
    append(e, x.table, {"smith", "10", "-2", "12/31/99", "0", "Two", "23:59:59", "-1"});
    append(e, x.table, {"", "", "", "", "", "", "", ""});
    append(e, x.table, {"J*n", "-5", "0.25", "06/15/95", "-1.5", "x", "00:00:01", "1e10"});
    append(e, x.table, {"ab  ", "40", "1e3", "02/29/96", "1000", "three 3", "12:30:00", "0"});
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
