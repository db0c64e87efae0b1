// LOAD killed at random moments: the database opens and checks sound, every visible row is a
// whole row of the file, and the key names exactly the live rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "exchange/load_commands.h"
#include "storage/catalog/catalog.h"
#include "storage/definitions/definitions.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/support/harness.h"

namespace zent::storage_test {
namespace {

TEST_F(ExchangeTest, LoadKilledAtAnyMomentLeavesWholeRowsAndExactKeys) {
  constexpr int kRows = 30000;
  ColumnSpec id = integer_col("ID");
  id.key = true;
  const int t = make_db_with(e(), {id, text_col("NAME", 20), note_col("MEMO"), typed_col("X", 7)});
  append_texts(e(), t, {"0", "before", "kept", "0.5"});
  close_database(e());
  {
    std::ofstream out(path("DATA.TXT"), std::ios::binary);
    for (int i = 1; i <= kRows; ++i)
      out << i << ",\"name " << i << "\",\"" << std::string(size_t(i % 97), char('a' + i % 26)) << "\"," << i
          << ".25\r\n";
  }
  const Bytes files[3] = {read_file("DB1.QDX"), read_file("DB2.QDX"), read_file("DB3.QDX")};
  std::mt19937 rng(19);
  int whole = 0, stale = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    for (int f = 0; f < 3; ++f) write_file("DB" + std::to_string(f + 1) + ".QDX", files[f]);
    const pid_t child = fork();
    if (child == 0) {
      auto en = make_engine(dir);
      if (!en || open_database(*en, "DB", false) != 0) _exit(2);
      en->vm.esc_check = false;
      en->vm.show_messages = false;
      LoadFileRequest r;
      r.table = "T";
      r.file = "DATA.TXT";
      load_file(*en, r);
      close_database(*en);
      _exit(en->vm.pending_error == 0 ? 0 : 3);
    }
    usleep(useconds_t(rng() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      ++whole;
    }

    // Keys of the rows loaded last may not have reached the key file: rows missing from the
    // key are the only damage a kill may leave, and BUILD KEY mends it.
    const std::string zdb = std::string(ZENT_BIN_DIR) + "/zdb";
    const auto check = e2e::run_command({zdb, "check", path("DB")});
    if (check.exit_code != 0) {
      std::istringstream lines(check.out);
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("damage:", 0) == 0) {
          EXPECT_TRUE(line.find("is not in the key") != std::string::npos ||
                      line.find("more like this") != std::string::npos)
              << line;
        }
      ++stale;
    }
    ASSERT_EQ(open_database(e(), "DB", false), 0);
    int id_column = -1;
    ASSERT_EQ(find_column(e(), "ID", t, &id_column), 1);
    ASSERT_EQ(build_key(e(), t, id_column), 1);
    close_database(e());
    const auto rebuilt = e2e::run_command({zdb, "check", path("DB")});
    EXPECT_EQ(rebuilt.exit_code, 0) << rebuilt.out << rebuilt.err;
    ASSERT_EQ(open_database(e(), "DB", false), 0);
    const auto rows = scan_all(e(), t);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "before", "kept", rows[0][3]}));
    // Loaded rows arrive in file order, each whole.
    for (size_t k = 1; k < rows.size(); ++k) {
      const int i = int(k);
      ASSERT_EQ(rows[k][0], std::to_string(i)) << "row " << k;
      ASSERT_EQ(rows[k][1], "name " + std::to_string(i));
      ASSERT_EQ(rows[k][2], i % 97 ? std::string(size_t(i % 97), char('a' + i % 26)) : "-0-");
    }
    EXPECT_EQ(table_info_load(e(), t).row_count, int32_t(rows.size()));
    expect_keys_exact(t);
    close_database(e());
  }
  SUCCEED() << whole << " loads finished before the kill, " << stale << " left keys behind";
}

}  // namespace
}  // namespace zent::storage_test
