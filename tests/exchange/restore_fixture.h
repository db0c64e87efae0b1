// A dump restored by a second engine in a directory of its own.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "console/keys.h"
#include "exchange/restore.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/support/harness.h"

namespace zent::storage_test {

class RestoreTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    char tmpl[] = "/tmp/zent-restore-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir2 = tmpl;
    other = make_engine(dir2);
    ASSERT_TRUE(other);
    other->vm.call_code_depth = 1;
  }
  void TearDown() override {
    other.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir2, ec);
    ExchangeTest::TearDown();
  }

  // Restores `text` as the file DUMP.TXT in the second directory, answering the disk
  // question with Enter once and then E.
  void restore(const std::string& text, const char* keys = "[Enter]E[Enter]") {
    {
      std::ofstream out(dir2 + "/DUMP.TXT", std::ios::binary);
      out << text;
    }
    std::string error;
    ASSERT_TRUE(parse_key_script(keys, other->console.script.keys, error)) << error;
    restore_database(*other, "DUMP.TXT");
  }
  // BACKUP of the second engine's database.
  std::string dump_other() {
    Engine* const mine = ep;
    ep = other.get();
    const std::string text = dump_all();
    ep = mine;
    return text;
  }
  bool zdb_sound(const std::string& db) {
    const e2e::RunResult r = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", db});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r.exit_code == 0;
  }

  std::string dir2;
  std::unique_ptr<Engine> other;
};

}  // namespace zent::storage_test
