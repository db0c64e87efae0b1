// The shared operand forms: names and their cuts, column lists, sort lists, screen
// positions, start lines, row-pointer names, WHERE data and raw stack entries.
#include "commands/operand_forms.h"
#include "vm/operand_stack.h"

#include "commands_fixture.h"

namespace zent::testing {
namespace {

using OperandForms = CommandsTest;

// Feeds values to the helpers that turn stack entries into command operands, and checks the
// accepted form, the limits and the error number for each. Most helpers take values directly,
// while the last test pushes real entries and pops them. Lists made by expand_list stand as one
// value that the column, sort and position helpers open up. Tests that expect errors reset the
// pending error before each case, because it is shared by the whole engine.
TEST_F(OperandForms, NamesAreCutAndUpperCasedByKind) {
  const ValueRef long_name = make_text(e, "customer_accounts");
  // Catalog names end after 8 characters and keep their case; cut reports that something was lost.
  EXPECT_EQ(catalog_name(e, long_name).text, "customer");
  EXPECT_TRUE(catalog_name(e, long_name).cut);
  EXPECT_FALSE(catalog_name(e, make_text(e, "city")).cut);
  EXPECT_EQ(catalog_name(e, make_text(e, "city")).text, "city");  // case kept

  const std::string path(75, 'a');
  const Name f = file_name(e, make_text(e, path));
  // File names are the long kind: 75 characters come back as 70, in upper case.
  EXPECT_EQ(f.text, std::string(70, 'A'));
  EXPECT_TRUE(f.cut);
  // Block names end at 14 characters, so the last two of these 16 are dropped. A whole name, on
  // the next line, keeps both its length and its case.
  EXPECT_EQ(block_name(e, make_text(e, "main_module_name")).text, "MAIN_MODULE_NA");
  EXPECT_EQ(whole_name(e, make_text(e, "Monthly_Report")).text, "Monthly_Report");
  // A value that is not text gives its display form.
  EXPECT_EQ(catalog_name(e, make_integer(e, 12)).text, "12");
}

TEST_F(OperandForms, ColumnListExpandsListsAndKeeps210Names) {
  // The names are separated once by a comma and once by a blank; both must split the list.
  ASSERT_TRUE(var_set_text(e, "COLS", "B, C D"));
  const ValueRef expanded = expand_list(e, "COLS", 0);
  const std::vector<Name> small =
      column_list(e, {make_text(e, "A"), expanded, make_text(e, "a_very_long_name")});
  std::vector<std::string> got;
  for (const Name& n : small) got.push_back(n.text);
  // The expanded list takes its place between A and the last name, and that name is cut to 8
  // characters like any catalog name.
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "C", "D", "a_very_l"}));

  // 208 names and LAST fill places 0 to 208, so one place is left for a list of three. The list is
  // split there instead of being dropped whole.
  std::vector<ValueRef> many(208, make_text(e, "N"));
  many.push_back(make_text(e, "LAST"));
  many.push_back(expanded);  // contributes B, C, D: only B fits
  const std::vector<Name> cut = column_list(e, many);
  ASSERT_EQ(cut.size(), 210u);
  EXPECT_EQ(cut[208].text, "LAST");
  EXPECT_EQ(cut[209].text, "B");
}

TEST_F(OperandForms, SortListDescendingBitsCountFromTheLastPushed) {
  // The low four bits of d hold the number of entries, and the bits above them, d / 16, mark the
  // descending ones. 0x0A2 is two entries with bits 1 and 3 set: bit 1 is A, and bit 3 matches
  // nothing.
  struct Case {
    uint16_t d;
    std::vector<std::string> names;  // push order
    std::string want;                // name+ ascending, name- descending
  } cases[] = {
      {0x003, {"A", "B", "C"}, "A+B+C+"},
      {0x013, {"A", "B", "C"}, "A+B+C-"},   // bit 0: the last pushed
      {0x043, {"A", "B", "C"}, "A-B+C+"},   // bit 2: the first of three
      {0x0F3, {"A", "B", "C"}, "A-B-C-"},   // bit 3 names no entry
      {0x0A2, {"A", "B"}, "A-B+"},
  };
  for (const Case& c : cases) {
    std::vector<ValueRef> entries;
    for (const std::string& n : c.names) entries.push_back(make_text(e, n));
    std::string got;
    for (const SortKey& k : sort_list(e, c.d, entries)) got += k.column + (k.descending ? "-" : "+");
    EXPECT_EQ(got, c.want) << std::hex << c.d;
  }
}

TEST_F(OperandForms, SortListTakesPairsFromListsAndKeepsTen) {
  // "=D" marks NAME as descending inside the list; CITY has no mark and ascends.
  ASSERT_TRUE(var_set_text(e, "ORD", "NAME=D, CITY"));
  const ValueRef pairs = expand_list(e, "ORD", 3);
  std::string got;
  // The list's own flags count; bit 1 (the list's place) is ignored, bit 0 makes Z descending.
  for (const SortKey& k : sort_list(e, 0x032, {pairs, make_text(e, "Z")}))
    got += k.column + (k.descending ? "-" : "+");
  EXPECT_EQ(got, "NAME-CITY+Z-");

  std::vector<ValueRef> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(make_text(e, "C" + std::to_string(i)));
  // d / 16 = 0x800: bit 11, the first pushed of twelve; bit 2 of d / 16 = C9.
  const SortList cut = sort_list(e, uint16_t(0x8040 | 12), twelve);
  // C10 and C11 are dropped, but the bits are still counted from all twelve pushed: bit 2 is entry
  // 11 - 2 = 9. Counted from the ten that are kept, it would fall on C7.
  ASSERT_EQ(cut.size(), 10u);
  EXPECT_EQ(cut[0].column, "C0");
  EXPECT_TRUE(cut[0].descending);
  EXPECT_EQ(cut[9].column, "C9");
  EXPECT_TRUE(cut[9].descending);
  EXPECT_FALSE(cut[8].descending);
}

TEST_F(OperandForms, ScreenPositions) {
  ASSERT_TRUE(var_set_text(e, "P2", "3, 7"));
  ASSERT_TRUE(var_set_text(e, "P3", "3, 7, 9"));
  const ValueRef two = expand_list(e, "P2", 0);
  const ValueRef three = expand_list(e, "P3", 0);
  // Positions are written from 1 and stored from 0, so 25, 80 becomes 24, 79. One value may hold
  // both numbers as a list, but a list of three or a single number is refused with 562.
  struct Case {
    std::vector<ValueRef> vals;
    int error;  // 0: accepted
    int row, col;
  } cases[] = {
      {{make_integer(e, 1), make_integer(e, 1)}, 0, 0, 0},
      {{make_integer(e, 25), make_integer(e, 80)}, 0, 24, 79},
      {{make_text(e, "10"), make_integer(e, 5)}, 0, 9, 4},
      {{two}, 0, 2, 6},
      {{make_integer(e, 0), make_integer(e, 5)}, 561, 0, 0},
      {{make_integer(e, 26), make_integer(e, 0)}, 561, 0, 0},  // the row is checked first
      {{make_integer(e, 5), make_integer(e, 0)}, 562, 0, 0},
      {{make_integer(e, 5), make_integer(e, 81)}, 562, 0, 0},
      {{three}, 562, 0, 0},
      {{make_integer(e, 5)}, 562, 0, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The error is compared for accepted cases too, so one left by the case before would fail
    // them.
    e.vm.pending_error = 0;
    ScreenPosition pos;
    EXPECT_EQ(read_position(e, c.vals, pos), c.error == 0) << "case " << i;
    EXPECT_EQ(e.vm.pending_error, c.error) << "case " << i;
    if (c.error == 0) {
      EXPECT_TRUE(pos.given);
      EXPECT_EQ(pos.row, c.row) << "case " << i;
      EXPECT_EQ(pos.col, c.col) << "case " << i;
    }
  }
  ScreenPosition none;
  // No values at all is not an error: the call succeeds and given stays false, which tells a
  // missing position from row 0, column 0.
  EXPECT_TRUE(read_position(e, {}, none));
  EXPECT_FALSE(none.given);
}

TEST_F(OperandForms, StartLines) {
  struct Case {
    ValueRef v;
    bool ok;
    int row;
  } cases[] = {
      {make_integer(e, 1), true, 0},   {make_integer(e, 25), true, 24}, {make_text(e, "3"), true, 2},
      {make_integer(e, 0), false, 0},  {make_integer(e, 26), false, 0}, {make_integer(e, -1), false, 0},
      {make_text(e, "top"), false, 0},
  };
  for (const Case& c : cases) {
    e.vm.pending_error = 0;
    // A value no case expects, so an accepted line that left row unwritten would be noticed.
    int row = -7;
    EXPECT_EQ(read_start_line(e, c.v, row), c.ok) << text_of(c.v);
    if (c.ok) {
      EXPECT_EQ(row, c.row);
    }
    // Text that is no number gives the same error as a line outside 1 to 25.
    EXPECT_EQ(e.vm.pending_error, c.ok ? 0 : 561);
  }
}

TEST_F(OperandForms, RowPointerNames) {
  // Only # with a single digit from 1 to 3 counts. Blanks after it are allowed, blanks before it
  // are not.
  struct Case {
    const char* name;
    int number;
  } cases[] = {{"#1", 1}, {"#2", 2}, {"#3  ", 3}, {"#4", 0}, {"#0", 0}, {"#", 0},
               {"#12", 0}, {"1", 0},  {" #1", 0}, {"ORDERS", 0}};
  for (const Case& c : cases) {
    const ValueRef v = make_text(e, c.name);
    EXPECT_EQ(row_pointer_number(e, v), c.number) << c.name;
    e.vm.pending_error = 0;
    int n = -1;
    EXPECT_EQ(read_row_pointer(e, v, n), c.number != 0) << c.name;
    EXPECT_EQ(e.vm.pending_error, c.number != 0 ? 0 : 493) << c.name;
  }
  // This test is looser than the number: "#9" has the look of a row pointer although no such
  // pointer exists, while a # further inside a name does not count.
  EXPECT_TRUE(looks_like_row_pointer(e, make_text(e, "#9")));
  EXPECT_FALSE(looks_like_row_pointer(e, make_text(e, "T#1")));
}

TEST_F(OperandForms, WhereConditionKeepsHeaderAndBytes) {
  const uint8_t bytes[] = {0x94, 1, 2, 3, 4};
  InlineData d;
  // The low part holds the length, 5 bytes, and the top four bits the flags, here 1. The header
  // keeps the whole word, 0x1005.
  d.length_word = 0x1000 | 5;
  d.data = bytes;
  const WhereCondition w = where_condition(d);
  EXPECT_TRUE(w.present());
  EXPECT_EQ(w.header, 0x1005);
  EXPECT_EQ(w.flags(), 1);
  EXPECT_EQ(w.bytes, (std::vector<uint8_t>{0x94, 1, 2, 3, 4}));

  EXPECT_FALSE(where_condition(InlineData{}).present());
}

TEST_F(OperandForms, RawEntriesKeepCodeAddressesAndRefuseShortStacks) {
  text("A");
  code_address(3);
  integer(9);
  // Operands come back in the order they were pushed, not in the order they leave the stack, so
  // v[0] is the text.
  const std::vector<Operand> v = pop_operands(e, 3);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(text_of(v[0].value), "A");
  EXPECT_TRUE(v[1].is_code);
  EXPECT_EQ(v[1].code.pc, 3);
  EXPECT_EQ(text_of(v[2].value), "9");
  EXPECT_TRUE(stack_balanced());

  text("B");
  expect_fatal(0, [&] { pop_operands(e, 2); });  // one entry only: never read below the base
  // Only the top entry is popped next, so it does not matter whether the refused call left "B"
  // below it.
  code_address(0);
  const std::vector<Operand> code_only = pop_operands(e, 1);
  expect_fatal(0, [&] { value_of(e, code_only[0]); });  // a code address that holds no constant
}

}  // namespace
}  // namespace zent::testing
