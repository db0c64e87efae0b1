// Two users of one database (two engines, each with its own open of the files): the row
// commands wait for a table another user has locked, give up with 380 when the wait is
// answered with [ESC], and leave the table untouched; APPEND and CHANGE do not wait for a
// table that another user only has in use.
#include <gtest/gtest.h>

#include <functional>

#include "commands/rows.h"
#include "storage/locks/locks.h"
#include "tests/commands/rows/rows_fixture.h"
#include "values/conversions.h"

namespace zent::storage_test {
namespace {

class SharedRows : public RowsTest {
 protected:
  std::vector<std::unique_ptr<Engine>> users;

  void SetUp() override {
    RowsTest::SetUp();
    ColumnSpec id{"ID", "", 1, 1, true};
    ColumnSpec name_key{"NAME", "", 3, 8, true};
    t = make_db_with(e(), {id, name_key, integer_col("N")});
    for (int i = 1; i <= 40; ++i) append_texts(e(), t, {std::to_string(i), "R" + std::to_string(i % 4), "1"});
    ASSERT_GE(create_table(e(), "S", {integer_col("ID"), text_col("NAME", 8)}, false), 0);
    for (int i = 1; i <= 5; ++i) append_texts(e(), table("S"), {std::to_string(100 + i), "S"});
    close_database(e());
  }
  void TearDown() override {
    ep = owner.get();
    for (auto& u : users) close_database(*u);
    users.clear();
    RowsTest::TearDown();
  }

  // A user with the database open in multi-user mode; a wait is two 1 ms steps, then the
  // question, answered by the keys given.
  Engine& user() {
    users.push_back(make_engine(dir));
    Engine& u = *users.back();
    u.values.settings.multi_user = true;
    u.values.settings.lock_wait_steps = 2;
    u.storage.lock_step_ms = 1;
    u.vm.call_code_depth = 1;
    u.vm.expect_type[0] = kAnyType;
    EXPECT_EQ(open_database(u, "DB", false), 0);
    EXPECT_TRUE(u.storage.multi_user);
    return u;
  }
  void answer(Engine& u, const char* script) {
    std::string error;
    u.console.script.keys.clear();
    u.console.script.pos = 0;
    ASSERT_TRUE(parse_key_script(script, u.console.script.keys, error)) << error;
  }

  // A command as the decoder runs it: the error cleared, the end of the command after it.
  int run(Engine& u, const std::function<void(Engine&)>& command) {
    u.vm.pending_error = 0;
    command(u);
    storage_command_end(u, true);
    return u.vm.pending_error;
  }

  int32_t rows_seen_by(Engine& u) {
    EXPECT_EQ(reload_catalog(u), 0);
    return table_info_load(u, t).row_count;
  }

  // Every key of T names exactly its live rows, as user u sees them.
  struct Command {
    const char* what;
    std::function<void(Engine&)> run;
    int32_t rows_after;  // T's rows once it has run on the fresh table
    bool waits_for_use;  // whether a data-entry screen's use of T holds it off
  };
  std::vector<Command> commands() {
    WhereCondition some = cond("ID <= 10");
    WhereCondition s_rows = cond("");
    return {
        {"DELETE ROWS", [=](Engine& u) { op_delete_rows(u, DeleteRowsOperands{name("T"), some}); }, 30, true},
        {"APPEND", [=](Engine& u) { op_append(u, AppendOperands{name("S"), name("T"), s_rows}); }, 45, false},
        {"CHANGE",
         [=](Engine& u) {
           ChangeOperands o;
           o.table = name("T");
           o.assignments = {{name("NAME"), Operand{false, make_text(u, "Q"), {}}}};
           o.where = some;
           op_change(u, o);
         },
         40, false},
        {"duplicates", [](Engine& u) { op_delete_duplicates(u, DeleteDuplicatesOperands{name("T")}); }, 40, true},
    };
  }
};

TEST_F(SharedRows, ATableLockedByAnotherUserIsWaitedForAndTheCommandGivesUp) {
  for (const Command& c : commands()) {
    SCOPED_TRACE(c.what);
    Engine& holder = user();
    Engine& me = user();
    ASSERT_EQ(begin_command(holder, "BUILD KEY", false), 0);
    ASSERT_EQ(lock_table(holder, "BUILD KEY", t), 0);
    end_command(holder);

    answer(me, "[ESC]");
    EXPECT_EQ(run(me, c.run), 380) << "the wait was given up";
    EXPECT_EQ(rows_seen_by(holder), 40) << "nothing changed";
    EXPECT_EQ(table_lock_state(me, t), kTableFree) << "the failed command holds nothing";

    release_all(holder);
    EXPECT_EQ(run(me, c.run), 0);
    EXPECT_EQ(rows_seen_by(holder), c.rows_after);
    EXPECT_EQ(table_lock_state(me, t), kTableFree) << "the command's end gave the table back";
    test_support::expect_keys_exact(holder, t);
    TearDown();  // a fresh database for the next command
    SetUp();
  }
}

TEST_F(SharedRows, AppendAndChangeDoNotWaitForATableInUse) {
  for (const Command& c : commands()) {
    SCOPED_TRACE(c.what);
    Engine& screen_user = user();
    Engine& me = user();
    ASSERT_EQ(begin_command(screen_user, "ENTER", false), 0);
    ASSERT_EQ(use_table(screen_user, "ENTER", t), 0);
    end_command(screen_user);

    answer(me, "[ESC]");
    EXPECT_EQ(run(me, c.run), c.waits_for_use ? 380 : 0);
    EXPECT_EQ(rows_seen_by(screen_user), c.waits_for_use ? 40 : c.rows_after);
    test_support::expect_keys_exact(screen_user, t);
    TearDown();
    SetUp();
  }
}

TEST_F(SharedRows, DroppingAKeyWaitsForEveryTableToBeFree) {
  Engine& holder = user();
  Engine& me = user();
  ASSERT_EQ(begin_command(holder, "BUILD KEY", false), 0);
  int s = -1;
  ASSERT_EQ(find_table(holder, "S", &s), kTableFound);
  ASSERT_EQ(lock_table(holder, "BUILD KEY", s), 0) << "another table than the key's";
  end_command(holder);
  const auto drop = [this](Engine& u) { op_drop_key(u, DropKeyOperands{name("T"), name("ID")}); };
  answer(me, "[ESC]");
  EXPECT_EQ(run(me, drop), 380);
  release_all(holder);
  EXPECT_EQ(run(me, drop), 0);
  EXPECT_EQ(reload_catalog(holder), 0);
  int id = -1;
  ASSERT_EQ(find_column(holder, "ID", t, &id), 1);
  EXPECT_EQ(cd_key(column_def(holder.storage, id)), 0) << "the other user sees the key gone";
}

}  // namespace
}  // namespace zent::storage_test
