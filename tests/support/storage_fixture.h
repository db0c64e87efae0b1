// An engine with drive C: in a fresh temporary directory, and helpers to make databases,
// tables and rows and to look at the bytes of the files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "tests/support/expect_fatal.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent::storage_test {

using Bytes = std::vector<uint8_t>;

// The third value is the type code that the helpers below test: 1 integer, 3 text, 8 note. Only
// text takes a length from the caller; the others pass 1.
inline ColumnSpec integer_col(const char* name) { return ColumnSpec{name, "", 1, 1, false}; }
inline ColumnSpec text_col(const char* name, int length) { return ColumnSpec{name, "", 3, length, false}; }
inline ColumnSpec note_col(const char* name) { return ColumnSpec{name, "", 8, 1, false}; }
inline ColumnSpec typed_col(const char* name, int type) { return ColumnSpec{name, "", type, 1, false}; }

// A fresh engine on drive C: = `dir`.
inline std::unique_ptr<Engine> make_engine(const std::string& dir) {
  // Gives a null pointer when the value store or the drive cannot be set up, which SetUp turns
  // into a failed test.
  auto e = std::make_unique<Engine>();
  e->opts.headless = true;
  if (!values_init(*e, StoreSizes{})) return nullptr;
  if (!os_init(e->os, {{'C', dir}}).empty()) return nullptr;
  e->console.script_keys = true;
  // Taken after values_init, since the mark is a place in the temporary area of a store that has
  // been set up.
  e->vm.frames[0].temp_mark = temp_mark(*e);
  return e;
}

class StorageTest : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<Engine> owner;
  Engine* ep = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/zent-storage-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    owner = make_engine(dir);
    // ASSERT leaves SetUp here, before a missing engine could be used through `ep`.
    ASSERT_TRUE(owner);
    ep = owner.get();
  }
  void TearDown() override {
    // The engine goes first, so it is gone before the files of its database are removed.
    owner.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  Engine& e() { return *ep; }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  Bytes read_file(const std::string& name) const {
    // A missing file reads as no bytes; use exists() to tell it from an empty one.
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void write_file(const std::string& name, const Bytes& b) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  // Creates DB with one table of the given columns and closes nothing.
  int make_db_with(Engine& en, const std::vector<ColumnSpec>& cols, const char* table = "T") {
    // The database is named DB, which gives the files DB1.QDX, DB2.QDX and DB3.QDX. It stays open,
    // so a test that looks at the files' bytes has to close it first.
    EXPECT_EQ(create_database(en, "DB"), 0);
    const int t = create_table(en, table, cols, false);
    EXPECT_GE(t, 0);
    return t;
  }

  // One row built from texts (empty string: null), appended through its own stream.
  int32_t append_texts(Engine& en, int table, const std::vector<std::string>& values) {
    // This copy goes through the whole append and is stored back last, after the stream is closed,
    // so that what insert_row changes in it reaches the catalog.
    TableInfo t = table_info_load(en, table);
    const TableLayout l = table_layout(en, table);
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    for (size_t i = 0; i < values.size(); ++i) {
      // The column stays as row_init left it, which is also what happens to columns beyond the end
      // of `values`. An empty but non-null text cannot be made with this helper.
      if (values[i].empty()) continue;
      if (l.columns[i].type == 3 || l.columns[i].type == 8) {
        row_store_chars(en, l, i, row, len, values[i]);
      } else {
        // Text and note characters go straight into the row, but other types are converted from a
        // temporary text value. The mark releases it after each column, so long rows do not fill
        // the temporary area.
        const TempMark mark = temp_mark(en);
        EXPECT_TRUE(row_store_value(en, l, i, row, len, make_text(en, values[i]))) << values[i];
        temp_reset(en, mark);
      }
    }
    // Comes after the last column, as it works on the finished row; the length it returns is the
    // one to insert.
    len = row_with_slack(l, row, len);
    AppendStream s;
    open_append(en, s, t);
    const int32_t pos = insert_row(en, t, s, row, len);
    close_append(en, s);
    table_info_store(en, t);
    return pos;
  }

  // The values of a live row as display texts ("-0-" for null), in column order.
  std::vector<std::string> row_texts(Engine& en, int table, const uint8_t* data, size_t len) {
    const TableLayout l = table_layout(en, table);
    std::vector<std::string> out;
    for (size_t i = 0; i < l.columns.size(); ++i) {
      // A null is decided before the type is looked at, so the bytes of a null column are not
      // read.
      const ColumnData d = row_column(l, i, data, len);
      if (d.null) {
        out.push_back("-0-");
      } else if (l.columns[i].type == 3 || l.columns[i].type == 8) {
        std::string s(reinterpret_cast<const char*>(d.data), d.size);
        // Limits a TEXT value to its declared length, while a NOTE keeps its stored size. Trailing
        // blanks then come off both, so "AB" and "AB  " give the same text.
        if (l.columns[i].type == 3) s.resize(size_t(l.columns[i].length));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out.push_back(s);
      } else {
        // Every type other than text and note is shown as one signed 32-bit number, the stored
        // form and not a formatted value.
        out.push_back(std::to_string(rd32s(d.data)));
      }
    }
    return out;
  }

  // Every live row of the table by a scan.
  std::vector<std::vector<std::string>> scan_all(Engine& en, int table) {
    RowCursor c;
    // Each record starts with its header, which is skipped; `length` counts the column data after
    // it. Any result of scan_next other than 1 ends the list, so a scan that fails early shows up
    // as missing rows.
    scan_open(en, c, table_info_load(en, table));
    std::vector<std::vector<std::string>> rows;
    while (scan_next(en, c) == 1) rows.push_back(row_texts(en, table, c.record + kRowHeaderSize, c.length));
    return rows;
  }

  std::string screen() { return screen_text(e().console); }

  // Runs `fn`, which must end the program with fatal error 30000 + n.
  void expect_fatal(int n, const std::function<void()>& fn) { test_support::expect_fatal(e(), n, fn); }
};

}  // namespace zent::storage_test
