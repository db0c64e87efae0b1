// A database for the form tests: the storage fixture with FORMS rows, passwords and the USER.
#pragma once
#include <string>
#include <vector>

#include "security/passwords.h"
#include "storage/catalog/catalog_hooks.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {

class ScreensTest : public StorageTest {
 protected:
  int take_error() {
    // A command's own error text ends the statement with 501.
    const int n = e().vm.pending_error ? e().vm.pending_error : e().vm.text_error ? 501 : 0;
    e().vm.pending_error = 0;
    e().vm.text_error = false;
    return n;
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

}  // namespace zent::storage_test
