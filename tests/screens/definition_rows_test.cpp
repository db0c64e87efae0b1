// The definition rows of one name, and the readers that forms and reports share.
#include "screens/definition_rows.h"

#include <gtest/gtest.h>

#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

class DefinitionRowsTest : public StorageTest {
 protected:
  int forms = -1;
  void SetUp() override {
    StorageTest::SetUp();
    forms = make_db_with(e(), {text_col("FNAME", 8), text_col("FDATA", 40)}, "FORMS");
  }
};

TEST_F(DefinitionRowsTest, RowsOfOneNameInStoredOrderFoundByDirectComparison) {
  // Interleaved names, other letter cases and a name holding the quote character: each
  // name gets exactly its own rows, in the order they were stored, trailing blanks cut.
  append_texts(e(), forms, {"cust", "first   "});
  append_texts(e(), forms, {"O'BRIEN", "quoted"});
  append_texts(e(), forms, {"OTHER", "not mine"});
  append_texts(e(), forms, {"CUST  ", "second"});
  append_texts(e(), forms, {"Cust", ""});
  append_texts(e(), forms, {"CUSTX", "longer name"});
  std::vector<std::string> rows;
  EXPECT_EQ(read_definition_rows(e(), "FORMS", "FNAME", "FDATA", "CUST", rows), kDefinitionFound);
  EXPECT_EQ(rows, (std::vector<std::string>{"first", "second", ""}));
  EXPECT_EQ(read_definition_rows(e(), "forms", "fname", "fdata", "O'BRIEN", rows), kDefinitionFound);
  EXPECT_EQ(rows, (std::vector<std::string>{"quoted"}));
  EXPECT_EQ(read_definition_rows(e(), "FORMS", "FNAME", "FDATA", "CUST' OR 'A' = 'A", rows),
            kDefinitionNameMissing);
  EXPECT_TRUE(rows.empty());
}

TEST_F(DefinitionRowsTest, MissingTableOrColumnsAndViews) {
  std::vector<std::string> rows;
  EXPECT_EQ(read_definition_rows(e(), "REPORTS", "RNAME", "RDATA", "X", rows), kDefinitionTableMissing);
  EXPECT_EQ(read_definition_rows(e(), "FORMS", "FNAME", "RDATA", "X", rows), kDefinitionTableMissing);
  const int t = create_table(e(), "ODD", {integer_col("FNAME"), text_col("FDATA", 8)}, false);
  ASSERT_GE(t, 0);
  EXPECT_EQ(read_definition_rows(e(), "ODD", "FNAME", "FDATA", "X", rows), kDefinitionTableMissing);
}

TEST(DefinitionReaders, FixedColumnNumbers) {
  struct Case {
    const char* line;
    size_t first, last;
    int want;
  } cases[] = {
      {"ab   cd", 2, 4, -1},      // all blank: not given
      {"ab", 5, 7, -1},           // past the end
      {"ab 1", 2, 6, 1},          // partly past the end
      {"x1 2y3", 0, 5, 123},      // every digit in order, others skipped
      {"  1-2", 0, 4, -12},       // a "-" anywhere: negative
      {"  x  ", 0, 4, 0},         // no digit
      {"99999999999999", 0, 13, 999999999},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_number(c.line, c.first, c.last), c.want) << c.line;
  EXPECT_EQ(number_digit(10110, 0), 0);
  EXPECT_EQ(number_digit(10110, 1), 1);
  EXPECT_EQ(number_digit(10110, 4), 1);
  EXPECT_EQ(number_digit(-1, 0), 0);  // not given: every option digit 0
  EXPECT_EQ(number_digit(21, 5), 0);
}

TEST(DefinitionReaders, TokensSkipBlanksAndEqualSigns) {
  TokenReader t("  =3 = 12x==-4  WORD rest of it");
  EXPECT_EQ(t.number(), 3);
  EXPECT_EQ(t.number(), 12);
  EXPECT_EQ(t.number(), -4);
  EXPECT_EQ(t.word(), "WORD");
  EXPECT_EQ(t.rest(), " rest of it");
  TokenReader empty("   ");
  EXPECT_EQ(empty.number(), 0);  // a missing token reads 0
  EXPECT_EQ(empty.word(), "");
}

TEST(DefinitionReaders, NamesOfEightCharactersWithoutRegardToCase) {
  EXPECT_EQ(definition_name("CUSTOMER1  "), "CUSTOMER");
  EXPECT_EQ(definition_name("AB  "), "AB");
  EXPECT_TRUE(definition_names_equal("customerX", "CUSTOMER"));
  EXPECT_TRUE(definition_names_equal("ab  ", "AB"));
  EXPECT_FALSE(definition_names_equal("AB", "ABC"));
  EXPECT_EQ(line_columns("0123456789", 2, 4), "234");
  EXPECT_EQ(line_columns("01  ", 1, 9), "1");
  EXPECT_EQ(line_from("0123", 9), "");
}

std::vector<std::string> lines_by(bool (*read)(Engine&, DefinitionSource&, std::string&),
                                  std::vector<std::string> rows) {
  auto none = std::make_unique<Engine>();  // the listed rows never touch it
  ListedDefinitionRows src(std::move(rows));
  std::vector<std::string> out;
  std::string line;
  while (read(*none, src, line)) out.push_back(line);
  return out;
}

bool definition_line(Engine& e, DefinitionSource& s, std::string& l) { return read_joined_line(e, s, l); }
bool report_line(Engine& e, DefinitionSource& s, std::string& l) {
  return read_joined_line(e, s, l, kReportLineLimit);
}

TEST(DefinitionReaders, JoinRulesPerKind) {
  const std::string at319(318, 'a'), at255(254, 'r');
  // Definition lines: "+" replaced while shorter than 320; trailing blanks cut first.
  EXPECT_EQ(lines_by(definition_line, {"ab+  ", "cd+", "ef", "gh"}), (std::vector<std::string>{"abcdef", "gh"}));
  EXPECT_EQ(lines_by(definition_line, {at319 + "+", "x"}), (std::vector<std::string>{at319 + "x"}));
  EXPECT_EQ(lines_by(definition_line, {at319 + "b+", "x"}), (std::vector<std::string>{at319 + "b+", "x"}));
  EXPECT_EQ(lines_by(definition_line, {"ab+"}), (std::vector<std::string>{}));  // ran out
  // Report lines stop at 256.
  EXPECT_EQ(lines_by(report_line, {at255 + "+", "x"}), (std::vector<std::string>{at255 + "x"}));
  EXPECT_EQ(lines_by(report_line, {at255 + "s+", "x"}), (std::vector<std::string>{at255 + "s+", "x"}));
  // Screen text lines: "+", "E" or "e" replaced while shorter than 80.
  const std::string eighty(79, 't');
  EXPECT_EQ(lines_by(read_text_line, {"NAME", "S!", "tim+", "x", "lin+", "e", "s"}),
            (std::vector<std::string>{"NAMS!", "timx", "lins"}));  // a joined "e" joins again
  EXPECT_EQ(lines_by(read_text_line, {eighty + "E", "next"}),
            (std::vector<std::string>{eighty + "E", "next"}));
  EXPECT_EQ(lines_by(read_text_line, {eighty.substr(1) + "E", "!"}),
            (std::vector<std::string>{eighty.substr(1) + "!"}));
}

TEST(DefinitionReaders, FieldLineJoinsOnlyItsDefaultPart) {
  auto none = std::make_unique<Engine>();
  const std::string head = "NAME     3    0 1 1 1 10       110 0  0  0 0 0";  // 48 characters
  ListedDefinitionRows src({head + "+", "#DA+", "TE", "ITEM+", "next"});
  FieldLine f;
  ASSERT_TRUE(read_field_line(*none, src, f));
  EXPECT_TRUE(f.continued);
  EXPECT_EQ(f.line, head);
  EXPECT_EQ(f.default_text, "#DATE");
  // A "+" before column 39 is part of the line.
  ASSERT_TRUE(read_field_line(*none, src, f));
  EXPECT_FALSE(f.continued);
  EXPECT_EQ(f.line, "ITEM+");
  ASSERT_TRUE(read_field_line(*none, src, f));
  EXPECT_EQ(f.line, "next");
  EXPECT_FALSE(read_field_line(*none, src, f));
}

}  // namespace
}  // namespace zent::storage_test
