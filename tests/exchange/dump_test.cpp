// BACKUP: the lines of a dump, their order and forms, the value texts, the checks, and the
// disk changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "console/keys.h"
#include "expr/compiler/compiler.h"
#include "security/access.h"
#include "storage/computed/computed.h"
#include "values/formats.h"
#include "security/grant.h"
#include "selection/views/views.h"
#include "tests/exchange/exchange_fixture.h"

namespace zent::storage_test {
namespace {

// Builds the database that the whole-dump test compares with kShopDump; a change to a table, view,
// password or grant here needs the same change there.
class DumpTest : public ExchangeTest {
 protected:
  // CUST with every type, a key and a read password; ORD with a computed column; two views.
  void make_shop() {
    // The dump names the database DB, without the drive and directory. A failed ASSERT in this
    // helper leaves the helper alone, and the calling test goes on.
    ASSERT_EQ(create_database(e(), "C:\\DB"), 0);
    ColumnSpec id = integer_col("ID");
    id.key = true;
    // The type numbers come out in the dump as 6 CURRENCY, 4 DATE, 5 TIME, 2 REAL and 7 DOUBLE.
    cust = create_table(e(), "CUST", {id, text_col("NAME", 10), typed_col("BAL", 6), typed_col("BORN", 4),
                                     typed_col("AT", 5), typed_col("R", 2), typed_col("X", 7), note_col("MEMO")},
                        false);
    ASSERT_GE(cust, 0);
    // ID has the same name and type as in CUST, and the dump lists it once under COLUMNS. TWICE is
    // computed, so its expression is dumped with the definition and the ORD rows carry no value
    // for it.
    ord = create_table(e(), "ORD", {integer_col("ID"), integer_col("QTY"), ColumnSpec{"TWICE", "QTY * 2", 1, 1, false}},
                       false);
    ASSERT_GE(ord, 0);
    ASSERT_EQ(define_view(e(), "V1", {"ID", "NAME"}, {"CUST"}, std::nullopt), 0);
    ASSERT_EQ(define_view(e(), "V2", {"ID", "NAME", "QTY"}, {"CUST", "ORD"}, std::string("ID GT 1")), 0);
    // The password is handed over scrambled, and the dump must show it in clear as SECRET.
    ASSERT_EQ(set_table_password(e(), "CUST", scrambled("SECRET"), false, false), 0);
    GrantRequest g;
    g.users = {scrambled("JOE")};
    g.table = "CUST";
    g.rights = {kGrantUpdate};
    g.update_columns = {"NAME"};
    ASSERT_EQ(grant_rights(e(), g), 1);
    g.rights = {kGrantSelect};
    // The request is used twice; without this the column list of the UPDATE grant would go along
    // with SELECT.
    g.update_columns.clear();
    ASSERT_EQ(grant_rights(e(), g), 1);
  }
  int cust = -1, ord = -1;

  using Where = std::pair<uint16_t, std::vector<uint8_t>>;
  // Compiles a condition and takes it apart into the two fields a DumpRequest wants. The word at
  // offset 0 is the length of what follows it, the word at offset 3 is the header, and the bytes
  // start at offset 5. With a length of 20 the area ends at offset 22, which leaves 17 bytes.
  Where where_of(const std::string& text) {
    std::vector<uint8_t> area(kWorkAreaSize, 0);
    CompileInfo info;
    EXPECT_TRUE(expr_compile(e(), kModeWhere, text, area.data(), area.size(), &info)) << text;
    const uint16_t len = rd16(area.data());
    return {rd16(area.data() + 3), std::vector<uint8_t>(area.begin() + 5, area.begin() + 2 + len)};
  }
};

// Compared as one text, so blanks at the ends of lines count: names are padded to eight
// characters, and an editor that trims lines breaks the test. The dates are loaded under a
// four-digit year sequence, and the formats in use are set again after the last LOAD.
constexpr const char* kShopDump = R"(SET QUOTES=NULL
SET QUOTES="
SET DELIMIT=NULL
SET DELIMIT=","
SET SEMI=NULL
SET SEMI=";"
SET PLUS=NULL
SET PLUS="+"
SET SINGLE=NULL
SET SINGLE="?"
SET MANY=NULL
SET MANY="*"
DEFINE DB
OWNER NONE
COLUMNS
ID        INTEGER 
NAME      TEXT       10
BAL       CURRENCY
BORN      DATE    
AT        TIME    
R         REAL    
X         DOUBLE  
MEMO      NOTE    
QTY       INTEGER 
TWICE    ='QTY' * 2  INTEGER 
VIEWNAME  TEXT        8
VCOLNAME  TEXT        8
TABLES
CUST     WITH +
ID       +
NAME     +
BAL      +
BORN     +
AT       +
R        +
X        +
MEMO    
ORD      WITH +
ID       +
QTY      +
TWICE   
END
VIEW     V1       WITH +
ID       +
NAME     +
FROM     CUST     
VIEW     V2       WITH +
ID       +
NAME     +
QTY      +
FROM     CUST     ORD      WHERE    +
ID GT 1 

DEFINE DB
PASSWORDS
RPW FOR CUST     IS SECRET
MPW FOR CUST     IS NONE
RPW FOR ORD      IS NONE
MPW FOR ORD      IS NONE
RPW FOR V1       IS NONE
MPW FOR V1       IS NONE
RPW FOR V2       IS NONE
MPW FOR V2       IS NONE
END
BUILD KEY FOR ID       IN CUST    
SET CASE OFF
SET AUTOSKIP OFF
SET REVERSE ON
SET BELL ON
SET NULL "-0- "
SET DATE SEQUENCE MMDDYYYY
SET TIME SEQUENCE HHMMSS
SET CURRENCY "$" PREFIX 2 B
SET TOLERANCE 0
LOAD  CUST
1,"O""Hara",1234.50,12/31/1999,13:05:09,1.1,0.1,"a note"
2,-0-,-0-,-0-,-0-,-0-,-0-,-0-
END
LOAD  ORD
1,3
END
USER  NONE
SET DATE FORMAT "MM/DD/YY"
SET TIME FORMAT "HH:MM:SS"
SET DATE SEQUENCE MMDDYY
SET TIME SEQUENCE HHMMSS
USER  NONE
GRANT    UPDATE   ( +
NAME      +
) ON       CUST     TO       JOE
GRANT    SELECT   ON       CUST     TO       JOE
SET BLANK=_
)";

TEST_F(DumpTest, WholeDatabaseInItsOrder) {
  make_shop();
  // The stored texts differ from the written ones on purpose: the quote is doubled, 1234.5 gains a
  // second decimal, and the year 99 is written as 1999.
  append_texts(e(), cust, {"1", "O\"Hara", "1234.5", "12/31/99", "13:05:09", "1.1", "0.1", "a note"});
  // Empty texts give nulls, which the dump writes as -0- without quotes.
  append_texts(e(), cust, {"2", "", "", "", "", "", "", ""});
  append_texts(e(), ord, {"1", "3"});
  // A blank character other than the default brings out the SET BLANK line at the end of the dump;
  // the next test checks that it is absent otherwise.
  e().values.fmt.blank = '_';
  const std::string text = dump_all();
  ASSERT_FALSE(text.empty());
  // The file ends with the Ctrl-Z end mark. It is checked here because the expected text below
  // does not contain it.
  EXPECT_EQ(text.back(), '\x1a');
  EXPECT_EQ(joined(lines(text)), kShopDump);
  EXPECT_EQ(e().values.fmt.date_picture, "MM/DD/YY");  // the pictures are put back
}

TEST_F(DumpTest, NoViewsNoViewGroupAndRulesLast) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  // RULES is created first, so its place after A in the loads cannot come from the order of
  // creation.
  const int rules = create_table(e(), "RULES", {integer_col("RULENO")}, false);
  const int a = create_table(e(), "A", {integer_col("N")}, false);
  append_texts(e(), rules, {"7"});
  append_texts(e(), a, {"5"});
  const std::vector<std::string> l = lines(dump_all());
  // Gives the index of a line, or the number of lines when it is missing; hence the check of pw
  // before it is used as an index.
  const auto at = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) - l.begin(); };
  const size_t pw = size_t(at("PASSWORDS"));
  ASSERT_LT(pw, l.size());
  // The passwords follow the last table directly. With views, as in kShopDump, an END, the views
  // and a second DEFINE DB stand between them.
  EXPECT_EQ(l[pw - 2], "A        WITH +");
  EXPECT_EQ(l[pw - 1], "N       ");
  EXPECT_EQ(std::count(l.begin(), l.end(), "DEFINE DB"), 1);
  EXPECT_LT(at("LOAD  A"), at("LOAD  RULES"));
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("SET BLANK", 0) == 0; }), 0);
}

// Value texts: each one's column type and stored text, and what the dump writes.
TEST_F(DumpTest, ValueForms) {
  // Types are the storage numbers, with 3 for text. The text cases show that quotes are put around
  // every one of them, so the text -0- stays distinct from a null.
  struct Case {
    int type;
    std::string stored, written;
  } cases[] = {
      {3, "a\"b", "\"a\"\"b\""},
      {3, "  lead", "\"  lead\""},
      {3, "-0-", "\"-0-\""},
      {3, "E", "\"E\""},
      {4, "03/15/44 BC", "03/15/0044BC"},
      {4, "01/02/2003", "01/02/2003"},
      {6, "-12.5", "-12.50"},
      {2, "9E37", "9E+37"},
      {2, "1.17549435E-38", "1.1754944E-38"},
      {7, "0.30000000000000004", "0.30000000000000004"},
      {7, "1E-300", "1E-300"},
      {7, "123456789.123", "123456789.123"},
      {1, "-999999999", "-999999999"},
      {5, "23:59:58", "23:59:58"},
  };
  ASSERT_EQ(create_database(e(), "DB"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    int t = -1;
    // The table is created when it is not there yet; otherwise it is reused, and its one column is
    // redefined to the type of the case.
    if (find_table(e(), "T", &t) != kTableFound) t = create_table(e(), "T", {typed_col("V", 1)}, false);
    ColumnSpec v = c.type == 3 ? text_col("V", 20) : typed_col("V", c.type);
    ASSERT_EQ(redefine_column(e(), t, table_info_load(e(), t).first_column, std::nullopt, v.type, v.length,
                              std::nullopt, 2),
              0);
    append_texts(e(), t, {c.stored});
    DumpRequest r;
    r.what = DumpWhat::Data;
    // A plain dump has the row lines alone, without settings, LOAD or END, so one row is one line.
    r.plain = true;
    const std::vector<std::string> l = lines(dump(r));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], c.written);
    // Every written number reads back as the stored one.
    if (c.type == 2 || c.type == 7) {
      double a = 0, b = 0;
      ASSERT_TRUE(read_float(e(), c.stored, c.type == 2, a).accepted());
      ASSERT_TRUE(read_float(e(), l[0], c.type == 2, b).accepted());
      // A REAL is compared at float precision: 1.17549435E-38 is written with one digit less, as
      // 1.1754944E-38, and still has to give the same float.
      if (c.type == 2) EXPECT_EQ(float(a), float(b));
      else EXPECT_EQ(a, b);
    }
  }
}

TEST_F(DumpTest, LineEndsInTextsBecomeBlanksWithOneWarning) {
  const int t = make_db_with(e(), {text_col("T", 10), note_col("N")});
  // The hex escape ends before the z, which is no hex digit, so the note holds x, a line feed, y,
  // the character 1A and z. Each control character becomes one blank.
  append_texts(e(), t, {"a\rb", "x\ny\x1az"});
  append_texts(e(), t, {"c\nd", "ok"});
  DumpRequest r;
  r.what = DumpWhat::Data;
  r.plain = true;
  const std::vector<std::string> l = lines(dump(r));
  EXPECT_EQ(l, (std::vector<std::string>{"\"a b\",\"x y z\"", "\"c d\",\"ok\""}));
  const std::string s = screen();
  EXPECT_NE(s.find("-WARNING- Line ends in column T of table T are written as blanks"), std::string::npos);
  EXPECT_NE(s.find("-WARNING- Line ends in column N of table T are written as blanks"), std::string::npos);
  // Column T has a line end in both rows and N in one. Two warnings in all means one for each
  // column, not one for each value.
  size_t count = 0;
  for (size_t at = 0; (at = s.find("Line ends", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 2u);
}

// A long value is packed within W - 4 characters and continued with "+"; joined back the
// lines give the row.
TEST_F(DumpTest, LongRowsAreContinued) {
  const int t = make_db_with(e(), {integer_col("A"), text_col("B", 300), note_col("C")});
  // The row text is 1 + 1 + 202 + 1 + 253 = 458 characters with its quotes and commas. The "+"
  // inside the second text is data and must survive the joining below.
  const std::string b(200, 'b'), c = std::string(100, 'c') + "+" + std::string(150, 'd');
  append_texts(e(), t, {"1", b, c});
  for (bool plain : {false, true}) {
    DumpRequest r;
    r.what = DumpWhat::Data;
    r.plain = plain;
    std::vector<std::string> l = lines(dump(r));
    if (!plain) {
      // END is looked for from the LOAD line on, so an earlier END could not be taken for the
      // close of the rows.
      const auto from = std::find(l.begin(), l.end(), "LOAD  T"), to = std::find(from, l.end(), "END");
      ASSERT_NE(to, l.end());
      l = std::vector<std::string>(from + 1, to);
    }
    std::string row;
    for (size_t i = 0; i < l.size(); ++i) {
      // The limit is 76 characters and the "+" on a screen-width dump. Six such lines hold at most
      // 457 characters of the 458, so seven is the fewest possible; the plain dump has room for
      // the row in one line.
      EXPECT_LE(l[i].size(), plain ? 4104u : 77u) << l[i];
      std::string piece = l[i];
      // The last line has no continuation mark, so nothing is taken off it.
      if (i + 1 < l.size()) {
        ASSERT_EQ(piece.back(), '+');
        piece.pop_back();
      }
      row += piece;
    }
    EXPECT_EQ(row, "1,\"" + b + "\",\"" + c + "\"");
    EXPECT_EQ(l.size(), plain ? 1u : 7u);
  }
}

TEST_F(DumpTest, NamedTableWithConditionSortAndColumns) {
  const int t = make_db_with(e(), {integer_col("A"), integer_col("B"), integer_col("C")});
  for (const char* v : {"3", "1", "2", "5"}) append_texts(e(), t, {v, "10", "20"});
  DumpRequest r;
  r.what = DumpWhat::Data;
  r.table = "T";
  r.columns = {"C", "A"};
  // True sorts downwards: of 3, 1, 2 and 5 the condition drops 5, and the rest come as 3, 2, 1.
  // The columns come in the order requested, C before A.
  r.order = {SortBy{"A", true}};
  const Where w = where_of("A LT 5");
  r.where_header = w.first;
  r.where_bytes = w.second;
  std::vector<std::string> l = lines(dump(r));
  const auto load = std::find(l.begin(), l.end(), "LOAD  T");
  ASSERT_NE(load, l.end());
  EXPECT_EQ(std::vector<std::string>(load, load + 5),
            (std::vector<std::string>{"LOAD  T", "20,3", "20,2", "20,1", "END"}));

  r.where_header = where_of("A GT 50").first;
  r.where_bytes = where_of("A GT 50").second;
  l = lines(dump(r));
  // When no row matches, the LOAD line is left out as well, not just the rows.
  EXPECT_EQ(std::find(l.begin(), l.end(), "LOAD  T"), l.end());
  EXPECT_NE(screen().find("-WARNING- No rows satisfy the where clause"), std::string::npos);
}

TEST_F(DumpTest, Refusals) {
  DumpRequest r;
  // No database is open yet, which gives error 93.
  dump(r);
  EXPECT_EQ(take_error(), 93);
  const int t = make_db_with(e(), {integer_col("A")});
  append_texts(e(), t, {"1"});
  r.table = "NOPE";
  EXPECT_EQ(lines(dump(r)).size(), 0u);
  EXPECT_EQ(take_error(), 2038);
  r.table = "T";
  r.columns = {"ZZ"};
  EXPECT_EQ(lines(dump(r)).size(), 0u);
  EXPECT_EQ(take_error(), -18);
  // The bad column is taken out again so that the refusals below come from the access checks.
  r.columns.clear();

  // Not the owner: no definition (186); with a read password set, no data either (41).
  ASSERT_EQ(set_owner_password(e(), scrambled("BOSS"), false), 0);
  ASSERT_EQ(set_table_password(e(), "T", scrambled("RD"), false, false), 0);
  // NOBODY matches neither the owner password nor the read password of T.
  ASSERT_TRUE(set_user_clear(e(), "NOBODY"));
  r.table.reset();
  EXPECT_EQ(lines(dump(r)).size(), 0u);
  EXPECT_EQ(take_error(), 186);
  r.table = "T";
  // Asking for data alone gets past the owner's check on definitions and meets the read password
  // of the table instead, so the error changes from 186 to 41.
  r.what = DumpWhat::Data;
  EXPECT_EQ(lines(dump(r)).size(), 0u);
  EXPECT_EQ(take_error(), 41);
  // The user name is compared with the passwords: as RD the user may read T, though still not as
  // the owner, and the data dump goes through.
  ASSERT_TRUE(set_user_clear(e(), "RD"));
  EXPECT_NE(joined(lines(dump(r))).find("LOAD  T\n1\nEND\n"), std::string::npos);
  EXPECT_EQ(take_error(), 0);
}

// Several disks: the free space is asked of a hook. At the disk change the name still
// leads to the file just written, so a key without a new disk never empties it.
class DiskChangeTest : public DumpTest {
 protected:
  void SetUp() override {
    DumpTest::SetUp();
    t = make_db_with(e(), {integer_col("N")});
    for (int i = 1; i <= 200; ++i) append_texts(e(), t, {std::to_string(i)});
    // Stands in for the disk: each call counts as one measure, and the one numbered low_at reports
    // 100 bytes, which makes the dump ask for another disk. on_low runs before that answer is
    // given, so a test can move the file away before the dump acts on it.
    e().exchange.free_space = [this](Engine&, char) -> std::optional<uint64_t> {
      ++measures;
      if (measures == low_at) {
        if (on_low) on_low();
        return 100;
      }
      return 1000000;
    };
  }
  // Puts the script into the engine's console, where the dump takes its answers from. It has to be
  // called before dump.
  void keys(const char* script) {
    std::string error;
    ASSERT_TRUE(parse_key_script(script, e().console.script.keys, error)) << error;
  }
  // The N values of the row lines of a dump text.
  static std::vector<int> numbers(const std::string& text) {
    // Relies on the rows being the lines that start with a digit; settings, LOAD and END start
    // with a letter.
    std::vector<int> out;
    for (const std::string& l : lines(text))
      if (!l.empty() && l[0] >= '0' && l[0] <= '9') out.push_back(std::stoi(l));
    return out;
  }
  DumpRequest several() {
    DumpRequest r;
    r.what = DumpWhat::Data;
    r.several_disks = true;
    return r;
  }
  int t = -1;
  // With low_at at 3 the first two measures find plenty of space, so the dump is under way when
  // the change comes.
  int measures = 0, low_at = 3;
  std::function<void()> on_low;
};

TEST_F(DiskChangeTest, KeyWithoutANewDiskKeepsTheFile) {
  // The x answers the request for a new disk while the old file is still there, so the request is
  // refused; Esc then gives up and output returns to the screen.
  keys("x[Esc]");
  const std::string text = dump(several());
  const std::vector<std::string> l = lines(text);
  EXPECT_NE(screen().find("Not enough space on this disk"), std::string::npos);
  EXPECT_NE(screen().find(" Switch output back to screen"), std::string::npos);
  // Disk 1 holds its settings, the disk prompt, the rows up to the change, and the closing lines.
  ASSERT_GE(l.size(), 30u);
  // Index 24: twelve lines set the special characters, nine more hold the other settings, and this
  // is the fourth line of the disk prompt.
  EXPECT_EQ(l[12 + 9 + 3], "FILLIN YESNO USING \"This is disk 1, proceed with restore? (y/n)?\"");
  // The LOAD is closed and the formats are set again, so the first disk is a complete file by
  // itself.
  EXPECT_EQ(std::vector<std::string>(l.end() - 5, l.end()),
            (std::vector<std::string>{"END", "SET DATE FORMAT \"MM/DD/YY\"", "SET TIME FORMAT \"HH:MM:SS\"",
                                      "SET DATE SEQUENCE MMDDYYYY", "SET TIME SEQUENCE HHMMSS"}));
  EXPECT_FALSE(numbers(text).empty());
}

TEST_F(DiskChangeTest, NewDiskContinuesWithTheDataHead) {
  // Moving the file away frees its name, as putting in an empty disk would, so the single key x is
  // enough.
  on_low = [this] { std::filesystem::rename(path("DUMP.TXT"), path("DISK1.TXT")); };
  keys("x");
  const std::string second = dump(several());
  const Bytes b = read_file("DISK1.TXT");
  const std::string first(b.begin(), b.end());
  const std::vector<std::string> l2 = lines(second);
  ASSERT_FALSE(l2.empty());
  // The second disk goes straight on with the data, without repeating the settings of the first.
  EXPECT_EQ(l2.front(), "LOAD  T");
  EXPECT_NE(std::find(l2.begin(), l2.end(), "SET VAR YESNO = \"E\""), l2.end());
  std::vector<int> all = numbers(first), rest = numbers(second);
  EXPECT_FALSE(all.empty());
  EXPECT_FALSE(rest.empty());
  all.insert(all.end(), rest.begin(), rest.end());
  std::vector<int> want(200);
  for (int i = 0; i < 200; ++i) want[size_t(i)] = i + 1;
  // Joined in disk order the rows are 1 to 200, which shows that none is lost, repeated or out of
  // order at the change.
  EXPECT_EQ(all, want);
  EXPECT_EQ(screen().find("Not enough space"), std::string::npos);
}

}  // namespace
}  // namespace zent::storage_test
