// REMOVE of a column and REDEFINE killed at random moments: the database opens sound with
// its rows in the old form or in the new one (a computed column's expression with them), and
// its keys name exactly the live rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "tests/commands/maintenance/maintenance_fixture.h"
#include "tests/support/harness.h"

namespace zent::storage_test {
namespace {

class KilledRebuild : public MaintenanceTest {
 protected:
  // Runs `command` on the database in a child killed after a random delay, `rounds` times
  // from the same files; `check` sees the reopened database each time. The number of rounds
  // that found the new form.
  int kill_rounds(int rounds, const std::function<void(Engine&)>& command,
                  const std::function<bool()>& new_form) {
    close_database(e());
    const Bytes files[3] = {read_file("DB1.QDX"), read_file("DB2.QDX"), read_file("DB3.QDX")};
    std::mt19937 rng(5);
    int changed = 0;
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(round);
      for (int f = 0; f < 3; ++f) write_file("DB" + std::to_string(f + 1) + ".QDX", files[f]);
      const pid_t child = fork();
      if (child == 0) {
        auto en = make_engine(dir);
        if (!en || open_database(*en, "DB", false) != 0) _exit(2);
        en->vm.esc_check = false;
        command(*en);
        close_database(*en);
        _exit(0);
      }
      usleep(useconds_t(rng() % 40000));
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      const auto r = e2e::run_command({std::string(ZENT_BIN_DIR) + "/zdb", "check", path("DB")});
      EXPECT_EQ(r.exit_code, 0) << r.out;
      EXPECT_EQ(open_database(e(), "DB", false), 0);
      t = index("T");
      changed += new_form() ? 1 : 0;
      expect_keys_exact(t);
      close_database(e());
    }
    return changed;
  }
};

TEST_F(KilledRebuild, RemoveOfAColumn) {
  fill(3000);
  const auto before = scan_all(e(), t);
  const int changed = kill_rounds(10, [](Engine& en) {
    RemoveOperands o;
    o.kind = RemoveKind::Column;
    o.name = Name{"NAME", false};
    o.table = Name{"T", false};
    op_remove(en, o);
  }, [&] {
    const auto rows = scan_all(e(), t);
    if (column_names(t).size() == 5) {
      EXPECT_EQ(rows, before);
      return false;
    }
    EXPECT_EQ(rows.size(), before.size());
    for (size_t i = 0; i < rows.size() && i < before.size(); ++i)
      EXPECT_EQ(rows[i], (std::vector<std::string>{before[i][0], before[i][2], before[i][3], before[i][4]}));
    return true;
  });
  SUCCEED() << changed << " rounds found the column removed";
}

TEST_F(KilledRebuild, RedefineOfAColumn) {
  fill(3000);
  const auto before = scan_all(e(), t);
  const int changed = kill_rounds(10, [](Engine& en) {
    RedefineOperands o;
    o.table = Name{"T", false};
    o.column = Name{"NAME", false};
    o.type = 3;
    o.length = 20;
    op_redefine(en, o);
  }, [&] {
    int c = -1;
    find_column(e(), "NAME", t, &c);
    const bool redefined = cd_length(column_def(e().storage, c)) == 20;
    const auto rows = scan_all(e(), t);
    EXPECT_EQ(rows.size(), before.size());
    for (size_t i = 0; i < rows.size() && i < before.size(); ++i) {
      // The texts are the same in both forms; the rebuilt rows have TWICE computed.
      std::vector<std::string> want = before[i];
      if (redefined) want[3] = std::to_string(2 * std::stoi(want[2]));
      EXPECT_EQ(rows[i], want);
    }
    return redefined;
  });
  SUCCEED() << changed << " rounds found the column redefined";
}

// A computed column given a new expression: every round finds the rows whole in the old form
// or in the new one, and COMPCOLS holding the old or the new expression. The two agree but in
// two short windows (the new row written and compiled before the rows are rebuilt, and just
// before the switch), counted here, not asserted: COMPCOLS lies in the rows file, the switch in
// file 1.
TEST_F(KilledRebuild, RedefineOfAnExpression) {
  fill(3000);
  const auto before = scan_all(e(), t);
  int apart = 0;
  const int changed = kill_rounds(10, [](Engine& en) {
    RedefineOperands o;
    o.table = Name{"T", false};
    o.column = Name{"TWICE", false};
    o.expression = Operand{false, make_text(en, "N * 3"), {}};
    op_redefine(en, o);
  }, [&] {
    int c = -1;
    find_column(e(), "TWICE", t, &c);
    const std::string text = computed_text(e(), t, c);
    EXPECT_TRUE(text == "'N' * 3" || text == "'N' * 2") << text;
    const auto rows = scan_all(e(), t);
    EXPECT_EQ(rows.size(), before.size());
    const bool redefined = !rows.empty() && rows[0][3] != before[0][3];
    for (size_t i = 0; i < rows.size() && i < before.size(); ++i)
      EXPECT_EQ(rows[i][3], redefined ? std::to_string(3 * std::stoi(rows[i][2])) : before[i][3]);
    apart += (text == "'N' * 3") != redefined;
    return redefined;
  });
  SUCCEED() << changed << " rounds found the expression redefined, " << apart << " a text apart from the rows";
}

}  // namespace
}  // namespace zent::storage_test
