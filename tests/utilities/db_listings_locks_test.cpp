// LIST's table summary between users: tables someone holds locked show in reverse colours on
// the screen, the text itself unchanged.
#include <gtest/gtest.h>

#include "storage/locks/command_locks.h"
#include "tests/storage/locks/locks_fixture.h"
#include "utilities/db_listings.h"

namespace zent::storage_test {
namespace {

// The screen row holding the summary line that starts with "   " + first.
int summary_row(const Engine& u, const std::string& first) {
  for (int r = 0; r < kScreenRows; ++r)
    if (screen_row(u.console, r).rfind("   " + first, 0) == 0) return r;
  return -1;
}
uint8_t attr_at(const Engine& u, int row, int col) {
  return u.console.cells[size_t(row * kScreenCols + col) * 2 + 1];
}

TEST_F(LockTest, SummaryShowsTablesLockedBySomeoneReversed) {
  Engine& other = user();
  Engine& me = user(1);
  // A held by the other user, C kept by me, B free.
  ASSERT_EQ(begin_command(other, "X", false), 0);
  ASSERT_EQ(lock_table(other, "X", 0), 0);
  end_command(other);
  ASSERT_EQ(set_lock(me, {"C"}, true), 0);
  me.console.screen_on = true;
  clear_screen(me);
  const uint8_t normal = me.console.attr;
  const uint8_t reversed = uint8_t(((normal & 0x0F) << 4) | ((normal >> 4) & 0x07));
  list_database(me, 0, std::nullopt);
  EXPECT_EQ(me.vm.pending_error, 0);

  const int ab = summary_row(me, "A"), c = summary_row(me, "C");
  ASSERT_GE(ab, 0);
  ASSERT_GE(c, 0);
  EXPECT_EQ(screen_row(me.console, ab).substr(0, 62),
            "   A             1      0               B             1      0");
  // Each entry: name, column count and row count (22 characters after three blanks).
  struct Cell {
    int row, col;
    bool reversed;
  };
  const Cell cells[] = {{ab, 0, false}, {ab, 2, false}, {ab, 3, true},   {ab, 24, true},
                        {ab, 25, false}, {ab, 40, false}, {ab, 41, false}, {ab, 62, false},
                        {c, 3, true},   {c, 24, true},   {c, 25, false}};
  for (const Cell& x : cells)
    EXPECT_EQ(attr_at(me, x.row, x.col), x.reversed ? reversed : normal) << "row " << x.row << " column " << x.col;
  release_all(other);
  set_lock(me, {"C"}, false);

  // Nothing held: no entry stands out.
  clear_screen(me);
  list_database(me, 0, std::nullopt);
  const int again = summary_row(me, "A");
  ASSERT_GE(again, 0);
  for (int col = 0; col < 64; ++col) EXPECT_EQ(attr_at(me, again, col), normal) << col;
}

}  // namespace
}  // namespace zent::storage_test
