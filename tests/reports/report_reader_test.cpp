// Report definitions read from rows held in memory: keywords, flags, variable kinds, items,
// resets, band lines and the messages that refuse a definition.
#include "reports/report_reader.h"

#include <gtest/gtest.h>

#include "core/message_numbers.h"
#include "engine/engine.h"
#include "screens/definition_rows.h"
#include "values/value_store.h"

namespace zent {
namespace {

// Feeds report definitions, written as lists of text rows, to the reader and checks the ReportDef
// it fills or the message number it returns. Reading takes two steps over the same row source:
// read_report_table consumes the first row, which names the table, and read_report_body takes the
// rest. The body resolves names against these three columns and the variables the definition
// itself makes. The fixture joins both steps in one call and keeps the result in def for the
// checks that follow.
const std::vector<ReportColumn> kColumns = {{"DEPT", T_TEXT}, {"NAME", T_TEXT}, {"AMT", T_INTEGER}};

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(values_init(e, StoreSizes{})); }
  // The body's message (0 when read) for the lines after a first row naming table T.
  int read(std::vector<std::string> lines) {
    // The list is passed by value, so adding the table row leaves the caller's lines as they were
    // and they can be read again.
    lines.insert(lines.begin(), "T");
    ListedDefinitionRows rows(lines);
    // Starting from an empty definition keeps flags, bands and items of an earlier read out of
    // this one.
    def = ReportDef{};
    if (!read_report_table(e, rows, def)) return -1;
    return read_report_body(e, rows, kColumns, def);
  }
  Engine e;
  ReportDef def;
};

TEST_F(ReaderTest, FlagLines) {
  const std::string no17 = " NO NO NO NO NO NO NO NO NO NO NO NO NO NO NO NO NO";
  struct Case {
    std::string line;
    std::vector<int> set;  // flags that are 1
  } cases[] = {
      {"FLAG NO NO NO NO Y NO NO NO NO NO NO NO NO NO NO NO NO NO", {5}},
      {"FLAG no No nO NO", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"FLAG=YES" + no17, {1}},
  };
  // Flags go by position. NO in any letter case gives 0, while Y or YES gives 1. Positions a FLAG
  // line does not reach become 1, so four NO words leave flags 5 to 18 set.
  for (const Case& c : cases) {
    ASSERT_EQ(read({c.line, "DETAIL", " x"}), 0) << c.line;
    std::vector<int> set;
    for (int f = 1; f <= kReportFlags; ++f)
      if (def.flag(f)) set.push_back(f);
    EXPECT_EQ(set, c.set) << c.line;
  }
  // No FLAG line: every flag 0 but 16.
  ASSERT_EQ(read({"DETAIL", " x"}), 0);
  for (int f = 1; f <= kReportFlags; ++f) EXPECT_EQ(def.flag(f), f == 16) << f;
}

TEST_F(ReaderTest, PartsKeywordsAndBands) {
  ASSERT_EQ(read({"PAGESIZE 12", "PAGESIZE 99", "VARIABLE", "1 S = SUM OF AMT", "3 \"A \"\"B\"\" C\" = NAME",
                  "1 P = (.#PAGE)", "3 BOLD = <27 69 300>", "3 TAG = <b>", "6 AV = AVE .S", "BREAK ITEM 1 DEPT",
                  "LAYOUT", "AMT     2 5 6 1 0", "RESET 2 S AV NOPE", "PAGE FOOTING 20", " page",
                  "DETAIL", " first+", "continued", "DETAIL", "   second"}),
            0);
  EXPECT_EQ(def.page_size, 12);  // a repeated PAGESIZE is an ordinary line of no part
  ASSERT_EQ(def.variables.size(), 6u);
  EXPECT_EQ(def.variables[0].kind, VariableKind::Sum);
  EXPECT_EQ(def.variables[0].source, "AMT");
  // Inside a quoted name, a doubled quote stands for one quote.
  EXPECT_EQ(def.variables[1].name, "A \"B\" C");
  EXPECT_EQ(def.variables[1].kind, VariableKind::Expression);
  // The parenthesised .#PAGE gets a kind of its own, while the plain column name above counts as
  // an expression.
  EXPECT_EQ(def.variables[2].kind, VariableKind::Page);
  EXPECT_EQ(def.variables[3].kind, VariableKind::Control);
  // Numbers in angle brackets become bytes: 27 is 0x1B, 69 is the letter E, and 300 is 0x12C, of
  // which 0x2C remains.
  EXPECT_EQ(def.variables[3].control, std::string("\x1B" "E" "\x2C"));  // 300 gives its low byte
  EXPECT_EQ(def.variables[4].control, "b");  // not numbers: the text as written
  EXPECT_EQ(def.variables[5].kind, VariableKind::Average);
  // The dot that marks a variable in the definition is not kept in the source name.
  EXPECT_EQ(def.variables[5].source, "S");
  EXPECT_EQ(def.sort_columns, std::vector<std::string>{"DEPT"});
  // The one BREAK ITEM sets the number of levels; the RESET for level 2 does not raise it.
  EXPECT_EQ(def.levels, 1);
  // Levels count from 1 and this list from 0, so index 1 holds the resets of level 2.
  EXPECT_EQ(def.resets[1], (std::vector<std::string>{"S", "AV"}));  // NOPE is no variable
  EXPECT_EQ(def.page_footing_start, 20);
  // A second DETAIL is a band line of the part (its first character dropped).
  ASSERT_EQ(def.bands.size(), 4u);
  EXPECT_EQ(def.bands[0].band, BandKind::PageFooting);
  // A closing plus sign joins the next row. The plus and the first row's leading character go,
  // while the continuation keeps its first character.
  EXPECT_EQ(def.bands[1].text, "firstcontinued");
  EXPECT_EQ(def.bands[2].text, "ETAIL");
  EXPECT_EQ(def.bands[2].band, BandKind::Detail);
  EXPECT_EQ(def.bands[3].text, "  second");
  EXPECT_EQ(def.items[0].source, ItemSource::Column);
  // The longest line is the joined one, with 5 + 9 = 14 characters, which gives 15.
  EXPECT_EQ(def.width, 15);  // the longest band line + 1
}

TEST_F(ReaderTest, BandLinesBeyondTheLimitAreIgnored) {
  std::vector<std::string> lines = {"DETAIL"};
  for (int i = 0; i < 70; ++i) lines.push_back(" line " + std::to_string(i));
  // Surplus band lines are dropped without a message, so the read still succeeds.
  ASSERT_EQ(read(lines), 0);
  EXPECT_EQ(def.bands.size(), size_t(kReportMaxBandLines));
}

TEST_F(ReaderTest, RefusedDefinitions) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int message;
  } cases[] = {
      {"no band line", {"VARIABLE", "1 X = 1"}, kMsgBadReportLine},
      {"break level 11", {"BREAK ITEM 11 DEPT", "DETAIL", " x"}, kMsgBadReportLine},
      {"break level 0", {"BREAK ITEM 0 DEPT", "DETAIL", " x"}, kMsgBadReportLine},
      {"break item naming nothing", {"BREAK ITEM 1 NOPE", "DETAIL", " x"}, kMsgBadReportLine},
      {"break item naming a later variable", {"BREAK ITEM 1 V", "VARIABLE", "1 V = 1", "DETAIL", " x"}, kMsgBadReportLine},
      {"break band level", {"BREAK HEADING 12", " x"}, kMsgBadReportLine},
      {"unknown layout name", {"LAYOUT", "NOPE    1 1 5 1 0", "DETAIL", " x"}, kMsgBadReportLine},
      {"layout line beyond the bands", {"LAYOUT", "AMT     2 1 5 1 0", "DETAIL", " x"}, kMsgBadReportLine},
      {"layout line 0", {"LAYOUT", "AMT     0 1 5 1 0", "DETAIL", " x"}, kMsgBadReportLine},
      {"reset level 12", {"RESET 12", "DETAIL", " x"}, kMsgBadReportLine},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.lines), c.message) << c.what;
}

TEST_F(ReaderTest, TheTwoHundredFirstItemIsRefused) {
  std::vector<std::string> lines = {"VARIABLE"};
  // These 199 variables and the break column DEPT make exactly 200 items, the most that is
  // accepted.
  for (int i = 0; i < 199; ++i) lines.push_back("1 V" + std::to_string(i) + " = 1");
  lines.insert(lines.end(), {"BREAK ITEM 1 DEPT", "DETAIL", " x"});
  EXPECT_EQ(read(lines), 0);  // 200 items
  // The extra row goes directly behind the VARIABLE keyword, so it is read as a variable and
  // becomes item 201.
  lines.insert(lines.begin() + 1, "1 EXTRA = 1");
  // Running out of items has its own message, distinct from the one for a bad line.
  EXPECT_EQ(read(lines), kMsgNoWorkSpace);
}

}  // namespace
}  // namespace zent
