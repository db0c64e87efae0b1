// Fuzzes the form definition reader: the input's lines become the FORMS rows of one form
// (each cut to the 80 characters of the FDATA column), read against a small catalog in both
// modes, once from the rows as given and once through the stored FORMS table. The load must
// end with a message or a definition whose lists stay within the form's fixed limits.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "screens/load_form.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"

namespace {

// The static's initializer runs once, so all inputs of one process share a single directory, and
// database files left by one input are still there for the next. If mkdtemp fails, /tmp itself is
// used.
const std::string& work_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/zent-fuzz-forms-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

// Splits at newlines and keeps empty lines as empty rows: "a\n\nb" gives "a", "" and "b", while
// "a\n" gives only "a". Characters past the 80th of a line are dropped.
std::vector<std::string> rows_of(const uint8_t* data, size_t size) {
  std::vector<std::string> rows;
  std::string row;
  for (size_t i = 0; i < size && rows.size() < 2000; ++i) {
    if (data[i] == '\n') {
      rows.push_back(row.substr(0, 80));
      row.clear();
    } else {
      row += char(data[i]);
    }
  }
  // A last line without a newline still counts. The cap of 2000 holds here too, because the loop
  // can only stop at 2000 rows just after row was cleared.
  if (!row.empty()) rows.push_back(row.substr(0, 80));
  return rows;
}

void check_limits(const zent::FormDef& f) {
  using namespace zent;
  if (f.tables.size() > size_t(kMaxFormTables) || f.links.size() > size_t(kMaxLinkPairs) ||
      f.text_lines.size() > size_t(kMaxFormTextLines))
    __builtin_trap();
  for (const FormTable& t : f.tables)
    if (t.link_columns.size() > size_t(kMaxLinkColumns) || t.lookup_names.size() > size_t(kMaxLookupNames))
      __builtin_trap();
}

// Writes each line as a row with "F" in column 0 and the text in column 1, keeping the input's
// order. One TableInfo serves the whole run of inserts and is stored back only after the stream is
// closed.
void store_rows(zent::Engine& e, int forms, const std::vector<std::string>& rows) {
  using namespace zent;
  const TableLayout l = table_layout(e, forms);
  TableInfo info = table_info_load(e, forms);
  AppendStream s;
  open_append(e, s, info);
  uint8_t row[kMaxRowLength];
  for (const std::string& r : rows) {
    size_t len = row_init(l, row);
    row_store_chars(e, l, 0, row, len, "F");
    row_store_chars(e, l, 1, row, len, r);
    len = row_with_slack(l, row, len);
    insert_row(e, info, s, row, len);
  }
  close_append(e, s);
  table_info_store(e, info);
}

void exercise(zent::Engine& e, const std::vector<std::string>& rows) {
  using namespace zent;
  const int cust = create_table(e, "CUST", {{"CNO", "", 1, 1, true}, {"NAME", "", 3, 10, false},
                                            {"CITY", "", 3, 10, false}, {"NOTES", "", 8, 1, false}}, false);
  const int orders = create_table(e, "ORDERS", {{"ONO", "", 1, 1, false}, {"CNO", "", 1, 1, false},
                                                {"CITY", "", 3, 10, false}, {"WHEN", "", 4, 1, false}}, false);
  const int forms = create_table(e, "FORMS", {{"FNAME", "", 3, 8, false}, {"FDATA", "", 3, 80, false}}, true);
  if (cust < 0 || orders < 0 || forms < 0) return;
  // Each mode starts with a new definition and a new row source, so nothing read in Edit mode
  // carries over into Enter mode.
  for (FormMode mode : {FormMode::Edit, FormMode::Enter}) {
    FormDef f;
    ListedDefinitionRows src(rows);
    const TempMark mark = temp_mark(e);
    if (read_form(e, f, src, mode) == 0) check_limits(f);
    else if (!f.tables.empty()) __builtin_trap();  // a refused form leaves nothing
    free_form(e, f);
    temp_reset(e, mark);
    // A refused form may leave these set; clearing them gives the next load a clean start.
    e.vm.pending_error = 0;
    e.vm.text_error = false;
  }
  store_rows(e, forms, rows);
  FormDef f;
  // The name is in lower case while the rows were stored under "F", so the lookup also meets a
  // difference in case.
  if (load_form(e, f, "f", FormMode::Edit, 0, {}, nullptr) == 0) check_limits(f);
  free_form(e, f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Needed because the directory outlives each input; a file that does not exist is no error here.
  for (const char* f : {"DB1.QDX", "DB2.QDX", "DB3.QDX"}) std::filesystem::remove(work_dir() + "/" + f);
  zent::Engine e;
  e.opts.headless = true;
  if (!zent::values_init(e, zent::StoreSizes{})) return 0;
  if (!zent::os_init(e.os, {{'C', work_dir()}}).empty()) return 0;
  e.console.script_keys = true;
  e.vm.show_messages = false;
  e.vm.frames[0].temp_mark = zent::temp_mark(e);
  try {
    if (zent::create_database(e, "DB") == 0) exercise(e, rows_of(data, size));
    // exercise leaves the database open on both its early and its normal return, so it is closed
    // here.
    if (e.storage.open) zent::close_database(e);
  } catch (const zent::ProgramEnd&) {
  }
  return 0;
}
