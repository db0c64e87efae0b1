// An engine with an open database on drive C: in a fresh directory, and short ways to set
// the USER, the owner and table passwords, and to make password literals as compiled code
// holds them (scrambled).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/os.h"
#include "security/access.h"
#include "security/passwords.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows.h"
#include "storage/catalog/table_info.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent::security_test {

// Gives each security test its own engine and database, and puts passwords directly into the
// in-memory header and table definitions. The setters turn clear text into its stored form there,
// while lit scrambles a literal with the same engine's key, so both sides of a comparison agree.
// SetUp must create the engine before the helpers that go through e() can run.
inline ColumnSpec col(const char* name, int type, int length = 1) { return ColumnSpec{name, "", type, length, false}; }

// The bytes of a password literal in compiled code: the characters scrambled, no padding.
inline std::string literal(const PasswordKey& key, std::string_view clear) {
  std::string s;
  // The key is applied by position, counted from 0 in each literal; "boss" gives four bytes, not
  // the eight of the stored form.
  for (size_t i = 0; i < clear.size(); ++i) s += char(scramble_char(key, i, uint8_t(clear[i])));
  return s;
}

class SecurityTest : public ::testing::Test {
 protected:
  std::string dir;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char tmpl[] = "/tmp/zent-security-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    engine = std::make_unique<Engine>();
    engine->opts.headless = true;
    ASSERT_TRUE(values_init(*engine, StoreSizes{}));
    ASSERT_TRUE(os_init(engine->os, {{'C', dir}}).empty());
    engine->console.script_keys = true;
    engine->vm.frames[0].temp_mark = temp_mark(*engine);
    ASSERT_EQ(create_database(e(), "DB"), 0);
  }
  void TearDown() override {
    // The engine goes first, so that it no longer uses the directory when that is removed.
    engine.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  Engine& e() { return *engine; }
  std::string lit(std::string_view clear) { return literal(password_key(e()), clear); }

  // Reading also clears the error, so a second call returns 0 unless something failed in between.
  int take_error() {
    const int n = e().vm.pending_error;
    e().vm.pending_error = 0;
    e().vm.text_error = false;
    return n;
  }
  int table(const char* name, std::vector<ColumnSpec> cols = {col("A", 1)}) {
    const int t = create_table(e(), name, cols, false);
    // An ASSERT cannot be used in a function that returns a value, so a failed creation still
    // returns its negative number.
    EXPECT_GE(t, 0) << name;
    return t;
  }
  int index_of(const std::string& name) {
    int t = -1;
    return find_table(e(), name, &t) == kTableMissing ? -1 : t;
  }
  void owner_password(std::string_view clear) {
    password_stored_form(e(), clear, e().storage.fixed.data() + kHdrOwnerPassword);
  }
  void table_passwords(int t, std::string_view rpw, std::string_view mpw) {
    password_stored_form(e(), rpw, table_def(e().storage, t) + kTdReadPassword);
    password_stored_form(e(), mpw, table_def(e().storage, t) + kTdModifyPassword);
  }
  void user(std::string_view clear) { ASSERT_TRUE(set_user_clear(e(), clear)) << clear; }
};

}  // namespace zent::security_test
