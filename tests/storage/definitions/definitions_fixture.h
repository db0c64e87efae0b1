// An engine with drive C: in a fresh temporary directory, and short ways to run the
// definition statements and look at the catalog they leave.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "engine/engine.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent::definitions_test {

// Gives each test an engine of its own whose drive C: is a new directory on the host, so tests
// share no files or catalog. SetUp builds the engine and TearDown destroys it before deleting the
// directory. Between the two, tests run statements on e(), fetch and clear the errors these leave,
// and read results through the catalog helpers, which go from a table name to its index and from
// there to column records.
constexpr int kInteger = 1, kText = 3, kCurrency = 6, kNote = 8;

// A length left out is passed on as nullopt, which is not the same as a number: an INTEGER is
// accepted without a length and refused with 4.
inline ColumnStatement column(const std::string& name, int type, std::optional<int32_t> length = std::nullopt,
                              bool key = false) {
  ColumnStatement c;
  c.name = name;
  c.type = type;
  c.length = length;
  c.key = key;
  return c;
}

inline ColumnStatement keyed(const std::string& name, int type) { return column(name, type, std::nullopt, true); }

class DefinitionTest : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/zent-definitions-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    engine = std::make_unique<Engine>();
    engine->opts.headless = true;
    ASSERT_TRUE(values_init(*engine, StoreSizes{}));
    ASSERT_TRUE(os_init(engine->os, {{'C', dir}}).empty());
    engine->console.script_keys = true;
    // Taken after values_init, so frame 0 starts from the mark of the freshly initialised
    // temporary area.
    engine->vm.frames[0].temp_mark = temp_mark(*engine);
  }
  void TearDown() override {
    engine.reset();
    // With an error_code remove_all reports a failure instead of throwing, so a failed cleanup
    // does not upset the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  Engine& e() { return *engine; }
  Storage& s() { return engine->storage; }
  std::string screen() { return screen_text(engine->console); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }
  // Throws when the file is missing, so a test should expect the file to exist before it asks for
  // the size.
  uintmax_t file_size(const std::string& name) const { return std::filesystem::file_size(dir + "/" + name); }

  // The pending error, cleared as a statement end would.
  int take_error() {
    const int n = e().vm.pending_error;
    e().vm.pending_error = 0;
    // The text flag is cleared too, so a take_text_error called after this one returns false.
    e().vm.text_error = false;
    return n;
  }
  // Whether a statement's own error text was shown (and clears it).
  bool take_text_error() {
    const bool t = e().vm.text_error;
    e().vm.text_error = false;
    return t;
  }
  std::string message_arg1() const {
    // An argument is kept as offset and length into one shared buffer, not as a string of its own.
    const auto [off, len] = engine->messages.args[0];
    return engine->messages.arg_buf.substr(off, len);
  }

  int table_index(const std::string& name) {
    int t = -1;
    // The index counts from 0, so -1 cannot be mistaken for a table; column_of and column_names
    // test for it.
    return find_table(e(), name, &t) == kTableMissing ? -1 : t;
  }
  // The column_def of `column` in `table` (nullptr when either is missing).
  const uint8_t* column_of(const std::string& table, const std::string& column) {
    const int t = table_index(table);
    int c = -1;
    if (t < 0 || find_column(e(), column, t, &c) != 1) return nullptr;
    return column_def(s(), c);
  }
  std::vector<std::string> column_names(const std::string& table) {
    std::vector<std::string> names;
    const int t = table_index(table);
    if (t < 0) return names;
    const uint8_t* td = table_def(s(), t);
    // The first column is stored counting from 1 while column_def counts from 0, hence the - 1. A
    // table with first column 5 and two columns reads entries 4 and 5.
    for (int i = 0; i < td_column_count(td); ++i)
      names.push_back(catalog_name_text(column_def(s(), td_first_column(td) - 1 + i) + kCdName));
    return names;
  }
};

}  // namespace zent::definitions_test
