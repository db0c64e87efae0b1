// Saving a screen's row: the rights asked, the rules, the merge of two users' changes against
// the before-image, and that every refusal keeps the typed values in the buffer.
#include "screens/row_saving.h"

#include <gtest/gtest.h>

#include "security/rules.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "tests/screens/screens_fixture.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent::storage_test {
namespace {

class RowSaving : public ScreensTest {
 protected:
  int t = -1;
  std::vector<std::unique_ptr<Engine>> users;

  void SetUp() override {
    ScreensTest::SetUp();
    t = make_db_with(e(), {integer_col("ID"), integer_col("N"), text_col("NAME", 10)});
    append_texts(e(), t, {"1", "10", "ANN"});
    append_texts(e(), t, {"2", "20", "BOB"});
  }
  void TearDown() override {
    for (auto& u : users) close_database(*u);
    users.clear();
    ScreensTest::TearDown();
  }

  // A user with the database open in multi-user mode.
  Engine& shared_user() {
    users.push_back(make_engine(dir));
    Engine& u = *users.back();
    u.values.settings.multi_user = true;
    u.values.settings.lock_wait_steps = 2;
    u.storage.lock_step_ms = 1;
    EXPECT_EQ(open_database(u, "DB", false), 0);
    EXPECT_TRUE(u.storage.multi_user);
    return u;
  }

  // The first live row of T, as user u reads it.
  EditRow first_row(Engine& u) {
    if (u.storage.multi_user) {
      EXPECT_EQ(reload_catalog(u), 0);
    }
    RowCursor c;
    scan_open(u, c, table_info_load(u, t));
    EXPECT_EQ(scan_next(u, c), 1);
    EditRow r;
    edit_row_load(u, r, t, c.current, c.record + kRowHeaderSize, c.length);
    return r;
  }
  void set(Engine& u, EditRow& r, size_t column, const std::string& text) {
    const TempMark mark = temp_mark(u);
    ASSERT_TRUE(edit_row_set(u, r, column, make_text(u, text)));
    temp_reset(u, mark);
  }
  std::string buffer(Engine& u, const EditRow& r, size_t column) {
    const TempMark mark = temp_mark(u);
    std::string s = value_to_text(u, edit_row_value(u, r, column));
    temp_reset(u, mark);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::vector<std::vector<std::string>> rows_of(Engine& u) {
    EXPECT_EQ(reload_catalog(u), 0);
    return scan_all(u, t);
  }
};

using Rows = std::vector<std::vector<std::string>>;

TEST_F(RowSaving, RightsAreAskedAndARefusalKeepsTheBuffer) {
  owner_password("BOSS");
  table_passwords(t, "", "MOD");
  user("CLERK");
  const Rows before = scan_all(e(), t);

  EditRow changed = first_row(e());
  set(e(), changed, 1, "77");
  SaveResult r = save_row(e(), changed);
  EXPECT_EQ(r.status, SaveStatus::NoRight);
  EXPECT_EQ(r.message, "Error : (41)");  // no message file in this test
  EXPECT_EQ(buffer(e(), changed, 1), "77");
  EXPECT_TRUE(changed.has_changes());

  EditRow added;
  edit_row_new(e(), added, t);
  set(e(), added, 0, "3");
  EXPECT_EQ(save_row(e(), added).status, SaveStatus::NoRight);
  EXPECT_EQ(buffer(e(), added, 0), "3");

  EditRow gone = first_row(e());
  EXPECT_EQ(delete_edit_row(e(), gone).status, SaveStatus::NoRight);
  EXPECT_EQ(scan_all(e(), t), before);

  // With the modify password the same buffers are written.
  user("MOD");
  EXPECT_TRUE(save_row(e(), changed).ok());
  EXPECT_TRUE(save_row(e(), added).ok());
  EXPECT_FALSE(added.is_new);
  EXPECT_EQ(scan_all(e(), t), (Rows{{"1", "77", "ANN"}, {"2", "20", "BOB"}, {"3", "-0-", "-0-"}}));
}

TEST_F(RowSaving, RuleRefusalKeepsTheBuffer) {
  ASSERT_EQ(rule_define(e(), "N must be below 50", {RuleEntry{0, "N", "T", kRuleLt, "", "", "50"}}), 1);
  EditRow r = first_row(e());
  set(e(), r, 1, "60");
  SaveResult s = save_row(e(), r);
  EXPECT_EQ(s.status, SaveStatus::RuleViolation);
  EXPECT_EQ(s.message, "-ERROR- N must be below 50 - rule violation");
  EXPECT_EQ(buffer(e(), r, 1), "60");
  EXPECT_EQ(scan_all(e(), t)[0][1], "10");
  set(e(), r, 1, "40");
  EXPECT_TRUE(save_row(e(), r).ok());
  EXPECT_EQ(scan_all(e(), t)[0][1], "40");
  // The text is cut to the screen width less 14.
  EXPECT_EQ(rule_violation_text(std::string(70, 'x') + "   ").size(), 66u);
}

// Two buffers of one row in one engine: each save stores only its own changed columns into
// the row as it is on the file.
TEST_F(RowSaving, OnlyChangedColumnsAreWritten) {
  EditRow a = first_row(e()), b = first_row(e());
  set(e(), a, 1, "11");
  ASSERT_TRUE(save_row(e(), a).ok());
  set(e(), b, 2, "BEA");
  ASSERT_TRUE(save_row(e(), b).ok());
  EXPECT_EQ(scan_all(e(), t)[0], (std::vector<std::string>{"1", "11", "BEA"}));
  EXPECT_FALSE(a.has_changes());
}

TEST_F(RowSaving, TwoUsersMergeOrConflict) {
  close_database(e());
  Engine& a = shared_user();
  Engine& b = shared_user();

  // Different columns: B takes A's change over and writes its own.
  EditRow ra = first_row(a), rb = first_row(b);
  set(a, ra, 1, "11");
  ASSERT_TRUE(save_row(a, ra).ok());
  set(b, rb, 2, "BEA");
  ASSERT_TRUE(save_row(b, rb).ok());
  EXPECT_EQ(buffer(b, rb, 1), "11");
  EXPECT_EQ(rows_of(a)[0], (std::vector<std::string>{"1", "11", "BEA"}));

  // The same column to different values: a conflict, nothing written, B's value kept; saving
  // again writes it.
  ra = first_row(a);
  rb = first_row(b);
  set(a, ra, 1, "12");
  ASSERT_TRUE(save_row(a, ra).ok());
  set(b, rb, 1, "13");
  SaveResult s = save_row(b, rb);
  EXPECT_EQ(s.status, SaveStatus::Conflict);
  EXPECT_EQ(s.message, "Editing conflict on the blinking item(s), [ESC] to abort, [ENTER] to re-edit");
  EXPECT_TRUE(edit_row_conflicting(rb, 1));
  EXPECT_TRUE(rb.blink_conflicts);
  EXPECT_EQ(buffer(b, rb, 1), "13");
  EXPECT_EQ(rows_of(a)[0][1], "12");
  ASSERT_TRUE(save_row(b, rb).ok());
  EXPECT_EQ(rows_of(a)[0][1], "13");

  // The same new value on both sides is no conflict.
  ra = first_row(a);
  rb = first_row(b);
  set(a, ra, 1, "14");
  ASSERT_TRUE(save_row(a, ra).ok());
  set(b, rb, 1, "14");
  EXPECT_TRUE(save_row(b, rb).ok());

  // Report mode: any change by the other user is a conflict, and nothing is taken over.
  b.values.settings.conflict_report = true;
  ra = first_row(a);
  rb = first_row(b);
  set(a, ra, 2, "CAL");
  ASSERT_TRUE(save_row(a, ra).ok());
  set(b, rb, 1, "15");
  s = save_row(b, rb);
  EXPECT_EQ(s.status, SaveStatus::Conflict);
  EXPECT_EQ(s.message, "Editing conflict, [ESC] to abort, [ENTER] to re-edit");
  EXPECT_FALSE(rb.blink_conflicts);
  EXPECT_EQ(rows_of(a)[0], (std::vector<std::string>{"1", "14", "CAL"}));
  // Aborting drops B's changes: the buffer shows the row as stored.
  edit_row_drop_changes(rb);
  EXPECT_EQ(buffer(b, rb, 2), "CAL");
  b.values.settings.conflict_report = false;

  // A row the other user deleted: re-added as a new row on request.
  ra = first_row(a);
  rb = first_row(b);
  ASSERT_TRUE(delete_edit_row(a, ra).ok());
  set(b, rb, 1, "16");
  s = save_row(b, rb);
  EXPECT_EQ(s.status, SaveStatus::DeletedByOther);
  EXPECT_EQ(s.message, kDeletedByOtherText);
  EXPECT_EQ(rows_of(a).size(), 1u);
  edit_row_mark_new(rb);
  ASSERT_TRUE(save_row(b, rb).ok());
  EXPECT_EQ(rows_of(a), (Rows{{"2", "20", "BOB"}, {"1", "16", "CAL"}}));
}

}  // namespace
}  // namespace zent::storage_test
