// SET on the settings that depend on the open database.
#include <string>

#include "commands/settings_set.h"
#include "storage/catalog/catalog.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

class SetWithDatabaseTest : public StorageTest {
 protected:
  // Whether any screen row shows `text`.
  bool on_screen(const std::string& text) {
    for (int r = 0; r < 25; ++r)
      if (screen_row(e().console, r).find(text) != std::string::npos) return true;
    return false;
  }
};

// SET of the multi-user switch (group 2, item 8; bit 0 clear = on).
constexpr uint8_t kMultiUserOn = 2 * 32 + 8 * 2;
constexpr uint8_t kMultiUserOff = kMultiUserOn + 1;
constexpr const char* kNextOpenNote = "This flag takes effect the next time a database is opened.";

TEST_F(SetWithDatabaseTest, TheMultiUserNoteShowsOnlyWhenAnOpenDatabaseSeesTheFlagChange) {
  struct Case {
    bool open;
    bool was_on;
    uint8_t op;
    bool note;
  };
  const Case cases[] = {
      {true, false, kMultiUserOn, true},    // open, changed
      {true, true, kMultiUserOff, true},    // open, changed the other way
      {true, true, kMultiUserOn, false},    // open, unchanged
      {false, false, kMultiUserOn, false},  // no database open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "open " << c.open << " was_on " << c.was_on << " op " << int(c.op));
    if (c.open && !e().storage.open) make_db_with(e(), {integer_col("A")});
    if (!c.open && e().storage.open) close_database(e());
    ASSERT_EQ(e().storage.open, c.open);
    clear_rows(e(), 0, 24);
    e().values.settings.multi_user = c.was_on;
    apply_set(e(), c.op, {});
    EXPECT_EQ(on_screen(kNextOpenNote), c.note);
    EXPECT_EQ(e().values.settings.multi_user, c.op == kMultiUserOn);
  }
}

}  // namespace
}  // namespace zent::storage_test
