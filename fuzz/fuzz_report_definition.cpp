// Fuzzes the report definition reader: the input's lines (after a first line naming the
// table) are read as a stored report's rows, bound and, when the definition is accepted,
// printed over a few rows with every channel off. A definition is refused with a message or
// printed; nothing reads outside a buffer, nothing hangs, and the report's variables go.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "reports/report_bind.h"
#include "reports/report_load.h"
#include "reports/report_reader.h"
#include "reports/report_run.h"
#include "screens/definition_rows.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "values/temp_area.h"
#include "values/value_store.h"

#include "fuzz_db.h"

namespace {

using namespace zent;

// One engine and table serve all inputs of the process, so whatever a run changes in the engine
// must be undone before the next.
struct Fixture {
  std::unique_ptr<Engine> e;
  int table = -1;
};

Fixture& fixture() {
  // The static initialiser runs once, on the first input; later calls return the same engine and
  // its four rows.
  static Fixture f = [] {
    Fixture x;
    char tmpl[] = "/tmp/zent-fuzz-report-XXXXXX";
    const std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    x.e = std::make_unique<Engine>();
    Engine& e = *x.e;
    e.opts.headless = true;
    values_init(e, StoreSizes{});
    os_init(e.os, {{'C', dir}});
    e.console.script_keys = true;
    e.vm.frames[0].temp_mark = temp_mark(e);
    e.vm.call_code_depth = 1;
    e.vm.expect_type[0] = kAnyType;
    // Without its database or table no input would reach the reader, so a failed setup aborts
    // instead of passing silently.
    if (create_database(e, "DB") != 0) abort();
    x.table = create_table(e, "T",
                           {{"S", "", T_TEXT, 30, false}, {"N", "", T_INTEGER, 1, false}, {"R", "", T_REAL, 1, false},
                            {"D", "", T_DATE, 1, false}, {"C", "", T_CURRENCY, 1, false}, {"M", "", T_NOTE, 1, false},
                            {"T", "", T_TIME, 1, false}, {"F", "", T_DOUBLE, 1, false}},
                           false);
    if (x.table < 0) abort();
    fuzz::append_row(e, x.table, {"Jo and a longer text here", "0", "1.5", "01/02/90", "3.25", "note one", "10:00:00", "2.5"});
    fuzz::append_row(e, x.table, {"smi", "10", "-2", "12/31/99", "0", "Two words", "23:59:59", "-1"});
    fuzz::append_row(e, x.table, {"", "", "", "", "", "", "", ""});
    fuzz::append_row(e, x.table, {"abc def ghi jkl", "-5", "0", "06/15/95", "-1.5", "x", "00:00:01", "0"});
    select_output(e, "NUL");  // every channel off
    return x;
  }();
  return f;
}

// Hands the selection's current row to the report. It only borrows the selection, which must
// outlive it.
class Rows : public ReportRowFeed {
 public:
  explicit Rows(Selection& s) : s_(s) {}
  // 1 means a row, 0 the end, -1 a failure; the failed flag tells the last two apart.
  int next(Engine& e) override { return selection_next(e, s_) == 1 ? 1 : s_.failed ? -1 : 0; }
  const uint8_t* data() const override { return s_.data; }
  size_t length() const override { return s_.length; }

 private:
  Selection& s_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = fixture();
  Engine& e = *f.e;
  // The table name is fixed, so input bytes never spoil the first line.
  std::vector<std::string> lines = {"T"};
  std::string line;
  // Both limits bound the work per input. Bytes past 400 in a line are dropped up to the next
  // newline.
  for (size_t i = 0; i < size && lines.size() < 400; ++i) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (line.size() < 400) {
      line += char(data[i]);
    }
  }
  // The text after the last newline counts as a line too: "a\nb" gives T, a, b, and an empty input
  // gives T and an empty line.
  lines.push_back(line);
  const TempMark mark = temp_mark(e);
  ReportDef def;
  try {
    // An error left by the previous input would otherwise still stand in the shared engine.
    e.vm.pending_error = 0;
    ListedDefinitionRows rows(lines);
    const std::vector<ReportColumn> columns = report_columns(e, f.table);
    if (read_report_table(e, rows, def) && read_report_body(e, rows, columns, def) == 0) {
      TableRow probe(e, f.table);
      // Binding gets a freshly initialised row to work on, before any stored row has been read.
      std::vector<uint8_t> empty(kRecordBufferSize);
      probe.set_row(empty.data(), row_init(probe.layout(), empty.data()));
      if (bind_report(e, def, columns, probe) == 0) {
        Selection s;
        if (open_selection(e, s, f.table, nullptr, nullptr) == 0) {
          Rows feed(s);
          ReportRunSettings run;
          run.table = f.table;
          run.page_lines = 20;
          run_report(e, def, feed, run);
        }
        close_selection(e, s);
      }
    }
  } catch (const ProgramEnd&) {
    // The flag lives in the shared engine and would carry over into the next input.
    e.console.ended = false;  // a fatal error of the engine's own limits ends cleanly
  }
  // These two stand after the try, and def and mark before it, so that a refused definition, a
  // finished report and a ProgramEnd all clean up alike.
  remove_report_variables(e, def);
  temp_reset(e, mark);
  return 0;
}
