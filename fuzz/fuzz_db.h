// The set-up the database fuzz targets share: scratch directories and files, a headless
// engine on a drive there, a new database, rows appended from column texts.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent::fuzz {

// A new directory zent-fuzz-TAG-XXXXXX in $TMPDIR or /tmp (that directory itself when none
// can be made).
inline std::string scratch_dir(const std::string& tag) {
  const char* tmp = getenv("TMPDIR");
  const std::string parent = tmp && *tmp ? tmp : "/tmp";
  std::string tmpl = parent + "/zent-fuzz-" + tag + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : parent;
}

// Writes a file of the scratch directory whole.
inline void put_file(const std::string& dir, const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

// A headless engine whose drive C: is `dir`, ready to run conditions as a command does.
inline bool ready_engine(Engine& e, const std::string& dir) {
  e.opts.headless = true;
  if (!values_init(e, StoreSizes{})) return false;
  if (!os_init(e.os, {{'C', dir}}).empty()) return false;
  e.console.script_keys = true;
  e.vm.frames[0].temp_mark = temp_mark(e);
  e.vm.call_code_depth = 1;  // as a command's guarded invocation runs conditions
  e.vm.expect_type[0] = kAnyType;
  return true;
}

// An engine on a new database DB in a new scratch directory; aborts when it cannot be made.
inline std::unique_ptr<Engine> engine_with_database(const std::string& tag) {
  auto owned = std::make_unique<Engine>();
  if (!ready_engine(*owned, scratch_dir(tag)) || create_database(*owned, "DB") != 0) abort();
  return owned;
}

// File 1 of a sound catalog of three tables in `dir` (DB: F with fixed rows, M with NOTE
// columns, C of the other types), made there by a fresh engine; empty when it cannot be made.
inline std::vector<uint8_t> three_table_catalog(const std::string& dir) {
  Engine e;
  if (!ready_engine(e, dir) || create_database(e, "DB") != 0) return {};
  create_table(e, "F", {{"N", "", 1, 1, false}, {"S", "", 3, 7, false}, {"D", "", 7, 1, false}}, false);
  create_table(e, "M", {{"N", "", 1, 1, false}, {"A", "", 8, 1, false}, {"B", "", 8, 1, false}}, false);
  create_table(e, "C", {{"R", "", 2, 1, false}, {"C", "", 6, 1, false}, {"T", "", 5, 1, false}}, false);
  close_database(e);
  std::ifstream in(dir + "/DB1.QDX", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Appends a row of table t: one text per column, an empty text leaves the column null.
inline void append_row(Engine& e, int t, const std::vector<std::string>& values) {
  TableInfo info = table_info_load(e, t);
  const TableLayout l = table_layout(e, t);
  uint8_t row[kMaxRowLength];
  size_t len = row_init(l, row);
  for (size_t i = 0; i < values.size() && i < l.columns.size(); ++i) {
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

}  // namespace zent::fuzz
