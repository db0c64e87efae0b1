// A database to dump, load and restore: helpers that run BACKUP into a file and read its
// lines back.
#pragma once
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "exchange/dump.h"
#include "security/passwords.h"
#include "security/scramble.h"
#include "storage/keys/key_value.h"
#include "storage/keys/keys.h"
#include "storage/keys/keys_check.h"
#include "tests/support/keys_exact.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {

class ExchangeTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    e().vm.call_code_depth = 1;
  }

  // The bytes of a password as compiled code holds it.
  std::string scrambled(std::string_view clear) {
    std::string s;
    for (size_t i = 0; i < clear.size(); ++i) s += char(scramble_char(password_key(e()), i, uint8_t(clear[i])));
    return s;
  }

  // BACKUP into `file` (the output channel selected, then closed): the file's bytes.
  std::string dump(const DumpRequest& r, const std::string& file = "DUMP.TXT") {
    select_output(e(), file);
    backup_database(e(), r);
    close_output(e());
    e().console.screen_on = true;
    const Bytes b = read_file(file);
    return std::string(b.begin(), b.end());
  }
  std::string dump_all() { return dump(DumpRequest{}); }

  // The lines of a dump (CR LF ends each; the end mark 1Ah dropped).
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size() && text[at] != '\x1a') {
      const size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        out.push_back(text.substr(at));
        break;
      }
      out.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }
  static std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& l : v) s += l + "\n";
    return s;
  }

  void expect_keys_exact(int tab) { test_support::expect_keys_exact(e(), tab); }

  int take_error() {
    const int n = e().vm.pending_error;
    e().vm.pending_error = 0;
    e().vm.text_error = false;
    return n;
  }
};

}  // namespace zent::storage_test
