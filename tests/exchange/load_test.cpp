// Data loading: the values of a row, the command rows, the rejected rows, the start checks,
// the file's limits and the load blocks.
#include <gtest/gtest.h>

#include "console/keys.h"
#include "exchange/line_reader.h"
#include "exchange/load.h"
#include "exchange/load_commands.h"
#include "exchange/load_values.h"
#include "security/passwords.h"
#include "storage/keys/keys.h"
#include "storage/keys/keys_check.h"
#include "tests/exchange/exchange_fixture.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

// The values a row splits into: text and whether it was quoted ("|" between them).
std::string split(std::string_view row) {
  RowValues values(row, '"', ',');
  LoadValue v;
  std::string out;
  bool first = true;
  while (values.next(v)) {
    // The bar depends on position, not on whether out is empty: for ",a" the first value adds
    // nothing, yet the result must be "|a".
    out += (first ? "" : "|") + std::string(v.quoted ? "q:" : "") + v.text;
    first = false;
  }
  return out;
}

TEST(LoadValuesTest, RowsSplitAsTheRulesSay) {
  // Blanks separate values as commas do, and a run of them counts once, but blanks around a comma
  // add no empty value. Text after a closing quote joins the value, and an unclosed quote runs to
  // the end of the row.
  const std::pair<const char*, const char*> cases[] = {
      {"a,,c", "a||c"},
      {"a b  c", "a|b|c"},
      {" a , b ,c", "a|b|c"},
      {"\"x,y\",z", "q:x,y|z"},
      {"\"say \"\"hi\"\"\"", "q:say \"hi\""},
      {"\"ab\"c,d", "q:abc|d"},
      {"a,b,", "a|b|"},
      {",a", "|a"},
      {"\"\"", "q:"},
      {"\"open", "q:open"},
      {"", ""},
  };
  for (const auto& [row, want] : cases) EXPECT_EQ(split(row), want) << row;
  LoadValue v;
  const std::string big(5000, 'x');
  RowValues values(big, '"', ',');
  ASSERT_TRUE(values.next(v));
  EXPECT_EQ(v.text.size(), kLoadValueMax);
  EXPECT_TRUE(v.cut);
  // FFh inside a value is stored as a zero byte. The literal is in two pieces because "\xffb"
  // would read b as another hex digit, and the expected string needs its length of 3 because a
  // plain C string would stop at the zero.
  const std::string ff = "a\xff" "b";
  RowValues f(ff, '"', ',');
  ASSERT_TRUE(f.next(v));
  EXPECT_EQ(v.text, std::string("a\0b", 3));
}

TEST(LoadValuesTest, CommandWords) {
  // A word matches in either case when it begins a command. "n" begins both NOCHECK and NOFILL and
  // counts as NOCHECK, so NOFILL needs at least "nof"; "ends" is longer than END and matches
  // nothing.
  const std::pair<const char*, LoadCommand> cases[] = {
      {"E", LoadCommand::End},          {"en", LoadCommand::End},     {"END", LoadCommand::End},
      {"ends", LoadCommand::None},      {"c", LoadCommand::Check},    {"CHECK", LoadCommand::Check},
      {"n", LoadCommand::NoCheck},      {"nof", LoadCommand::NoFill}, {"F", LoadCommand::Fill},
      {"x", LoadCommand::None},         {"", LoadCommand::None},
  };
  for (const auto& [w, want] : cases) EXPECT_EQ(load_command(w, true), want) << w;
  EXPECT_EQ(load_command("e", false), LoadCommand::None);
}

TEST(LineReaderTest, LinesRowsAndTheEndMark) {
  // CR LF and LF both end a line, and empty or all-blank lines give no row. Blanks after the "+"
  // are ignored but the one before it is kept, giving "long rest". The 1Ah cuts its line short and
  // ends the input, so "ignored" is never returned.
  LineReader r(std::string_view("a\r\nb\n\n  \nlong +  \nrest\nafter\x1aignored\n"));
  std::string row;
  EXPECT_EQ(read_row(r, row, '+').status, LineStatus::Line);
  EXPECT_EQ(row, "a");
  EXPECT_EQ(read_row(r, row, '+').status, LineStatus::Line);
  EXPECT_EQ(row, "b");
  EXPECT_EQ(read_row(r, row, '+').status, LineStatus::Line);
  EXPECT_EQ(row, "long rest");
  EXPECT_EQ(read_row(r, row, '+').status, LineStatus::Line);
  EXPECT_EQ(row, "after");
  EXPECT_EQ(read_row(r, row, '+').status, LineStatus::End);

  // Tests both sides of the limit: a line of exactly kLoadLineMax characters is read, and one more
  // character makes it TooLong.
  const std::string exact(kLoadLineMax, 'x'), over(kLoadLineMax + 1, 'x');
  const std::string ok_text = exact + "\n", bad_text = over + "\n";
  LineReader ok(ok_text), bad(bad_text);
  EXPECT_EQ(read_row(ok, row, '+').status, LineStatus::Line);
  EXPECT_EQ(read_row(bad, row, '+').status, LineStatus::TooLong);
}

// Gives each test an open database with an empty table T: a keyed integer ID, NAME of 8
// characters, D and the note N. Tests feed it through load() or the block calls and compare what
// rows() scans back.
class LoadTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    ColumnSpec id = integer_col("ID");
    id.key = true;
    t = make_db_with(e(), {id, text_col("NAME", 8), typed_col("D", 4), note_col("N")});
  }
  // LOAD of `text` from a data file into T (all columns, or those listed).
  void load(const std::string& text, std::vector<std::string> columns = {}, bool fill = false) {
    write_file("DATA.TXT", Bytes(text.begin(), text.end()));
    LoadFileRequest r;
    r.table = "T";
    r.columns = std::move(columns);
    r.file = "DATA.TXT";
    r.fill = fill;
    // The outcome is not checked here; an error stays pending in the engine until the test calls
    // take_error().
    load_file(e(), r);
  }
  // A null comes back as "-0-", so these strings alone cannot tell it from a stored text "-0-".
  std::vector<std::vector<std::string>> rows() { return scan_all(e(), t); }
  int t = -1;
};

TEST_F(LoadTest, ValuesConvertToTheirColumns) {
  // WHO must exist before the load, since the bare &WHO and .WHO in row 4 are replaced by its
  // value while the row is read.
  ASSERT_TRUE(var_set_text(e(), "WHO", "Ann"));
  load("1,\"O\"\"Hara\",12/31/99,\"a note\"\n"
       "2,-0-,,\n"
       "3,\"-0-\",-0-,\"E\"\n"
       "4,&WHO,-0-,.WHO\n"
       "5,\"&WHO\",-0-,\".WHO\"\n"
       "6,\"abcdefghijkl\",-0-,\n"
       "\"E\",\"a quoted first value is data\"\n");
  const auto r = rows();
  // Seven lines give six rows: the quoted "E" does not end the load, but as a value it cannot
  // become an integer ID, so that row is rejected with (122).
  ASSERT_EQ(r.size(), 6u) << screen();
  EXPECT_EQ(r[0][1], "O\"Hara");
  EXPECT_EQ(r[1][1], "-0-");   // null
  EXPECT_EQ(r[1][3], "-0-");
  EXPECT_EQ(r[2][1], "-0-");   // the quoted null text is a text
  EXPECT_EQ(r[2][3], "E");
  EXPECT_EQ(r[3][1], "Ann");
  EXPECT_EQ(r[3][3], "Ann");
  EXPECT_EQ(r[4][1], "&WHO");  // quoted: never a variable
  EXPECT_EQ(r[4][3], ".WHO");
  EXPECT_EQ(r[5][1], "abcdefgh");
  EXPECT_NE(screen().find("-WARNING- Column NAME will be truncated"), std::string::npos);
  EXPECT_NE(screen().find("(122)"), std::string::npos);
  EXPECT_NE(screen().find("Begin TORVEX Data Loading"), std::string::npos);
  EXPECT_NE(screen().find("End TORVEX Data Loading"), std::string::npos);
  expect_keys_exact(t);
}

// Filling is off at first, so "1,a" is rejected. After FILL, "2,b" is accepted with its missing
// values filled in, and row 3 is kept without its fifth value. "nofill" makes the lone "4" too
// short again, and "en" stops the load before row 5.
TEST_F(LoadTest, CommandRowsFillAndRejectedRows) {
  load("1,a\n"             // too few values: 118
       "FILL\n"
       "2,b\n"
       "3,c,01/01/01,n,extra\n"
       "nofill\n"
       "4\n"
       "en\n"
       "5,lost\n");
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u) << screen();
  EXPECT_EQ(r[0][0], "2");
  EXPECT_EQ(r[1][0], "3");
  EXPECT_NE(screen().find("(118)"), std::string::npos);
  EXPECT_NE(screen().find("-WARNING- Excess values ignored"), std::string::npos);
}

TEST_F(LoadTest, EndMarkAndContinuationAndNotes) {
  const std::string note(5000, 'n');
  // The note's 5000 characters are spread over lines of 2000, 2000 and 1000, joined by a trailing
  // "+". The literal is split after \x1a because the 3 would otherwise be read as part of the
  // escape.
  load("1,a,-0-,\"" + note.substr(0, 2000) + "+\n" + note.substr(2000, 2000) + "+\n" + note.substr(4000) +
       "\"\n2,b,-0-,x\n\x1a" "3,c\n");
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u) << screen();
  // Cut to 4092 characters (and then to what the row can hold), with the warning.
  EXPECT_LE(r[0][3].size(), kLoadValueMax);
  // The first two pieces hold exactly 4000 characters, so a longer note proves that the third line
  // was joined too.
  EXPECT_GT(r[0][3].size(), 4000u);
  EXPECT_NE(screen().find("-WARNING- Column N will be truncated"), std::string::npos);
  EXPECT_EQ(take_error(), 0);
}

TEST_F(LoadTest, StartRefusals) {
  LoadFileRequest r;
  r.table = "T";
  r.file = "DATA.TXT";
  // The data file exists, so the refusals in the table below come from the table or column names
  // and not from a missing file.
  write_file("DATA.TXT", Bytes{'1', '\n'});
  const struct {
    std::string table;
    std::vector<std::string> columns;
    int error;
  } cases[] = {
      {"NOPE", {}, 2038},
      {"T", {"ZZ"}, -18},
      {"T", {"ID", "NAME", "D", "N", "ID"}, -14},
  };
  for (const auto& c : cases) {
    r.table = c.table;
    r.columns = c.columns;
    load_file(e(), r);
    // take_error() also clears the pending error, so each case starts with none left over from the
    // one before.
    EXPECT_EQ(take_error(), c.error) << c.table;
  }
  r.table = "T";
  r.columns.clear();
  r.file = "MISSING.TXT";
  load_file(e(), r);
  EXPECT_EQ(take_error(), 31);
  // A name cut at 70 characters is refused, never another file.
  r.file = "DATA.TXT";
  // DATA.TXT is present and the table is valid again, so the flag alone causes this 31.
  r.file_cut = true;
  load_file(e(), r);
  EXPECT_EQ(take_error(), 31);
  EXPECT_TRUE(rows().empty());
}

TEST_F(LoadTest, LongLineEndsTheLoadKeepingEarlierRows) {
  // The overlong line stops the load instead of being skipped: row 1 stays with its key, and the
  // valid row 2 after it is never loaded.
  load("1,a,-0-,x\n" + std::string(kLoadLineMax + 10, '9') + "\n2,b,-0-,y\n");
  EXPECT_EQ(take_error(), 14);
  ASSERT_EQ(rows().size(), 1u);
  expect_keys_exact(t);
}

TEST_F(LoadTest, EscAfterFiftyRowsKeepsThemWithTheirKeys) {
  std::string text;
  // With 120 rows in the file, a count of 50 can only mean that the load was interrupted, not that
  // it ran out of data.
  for (int i = 1; i <= 120; ++i) text += std::to_string(i) + ",x,-0-,y\n";
  std::string error;
  // A key waits from the start; the prompt after 50 rows reads it and then [ESC].
  ASSERT_TRUE(parse_key_script("[Ahead]x[Esc]", e().console.script.keys, error)) << error;
  e().vm.esc_check = true;
  load(text);
  EXPECT_EQ(rows().size(), 50u);
  expect_keys_exact(t);
}

TEST_F(LoadTest, BlockLinesAndTheRulesSettingPutBack) {
  // Starts as true so that both the change made by "nocheck" and its undoing at the end of the
  // block can be seen.
  e().values.settings.rules_check = true;
  load_block_begin(e(), "T", {"ID", "NAME"});
  // Values are counted against the two listed columns, so this row is complete although filling is
  // off and T has four columns.
  load_block_line(e(), "1,a");
  load_block_line(e(), "  nocheck");
  EXPECT_FALSE(e().values.settings.rules_check);
  load_block_line(e(), "fill");
  // Too short on its own; the "fill" line before it lets the row in with a null NAME.
  load_block_line(e(), "2");
  load_block_line(e(), "e,b");  // no end line in a block: a row whose ID does not convert
  load_block_end(e());
  EXPECT_TRUE(e().values.settings.rules_check);
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u) << screen();
  EXPECT_EQ(r[1][0], "2");
  EXPECT_EQ(r[1][1], "-0-");
  load_block_line(e(), "3,c");  // no block open: ignored
  EXPECT_EQ(rows().size(), 2u);
  expect_keys_exact(t);
}

TEST_F(LoadTest, BlockNeverEndedIsClosedWithTheDatabase) {
  load_block_begin(e(), "T", {});
  load_block_line(e(), "1,a,-0-,x");
  // Closing the database has to end the open block as well; reopening then shows that the row and
  // its key were both stored without load_block_end.
  close_database(e());
  EXPECT_FALSE(e().exchange.block);
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(rows().size(), 1u);
  expect_keys_exact(t);
}

}  // namespace
}  // namespace zent::storage_test
