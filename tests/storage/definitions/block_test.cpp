// A whole definition block, its begin on new, existing and open databases, and the blocks
// whose begin failed.
#include <functional>

#include "commands/definitions.h"
#include "platform/bytes.h"
#include "tests/storage/definitions/definitions_fixture.h"

namespace zent::definitions_test {
namespace {

// Runs whole definition blocks on an engine with its own directory: a begin, column and table
// statements, an end, and then a look at the catalog, often after the database was closed and
// opened again. A table statement answers with the index of the new table, counted from 0, and a
// refused statement with -1. The reason of a refusal waits in the engine until take_error or
// take_text_error fetches and clears it, so each refusal is fetched before the next statement is
// judged. Screen text adds up over the blocks of a test, which is why messages are counted here
// and not just looked for.
int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(DefinitionTest, BlockCreatesTheDatabaseWithTablesOfPendingAndExistingColumns) {
  ASSERT_EQ(define_begin(e(), "SHOP"), 0);
  // The begin alone makes the three files; no table has been defined at this point.
  EXPECT_TRUE(exists("SHOP1.QDX") && exists("SHOP2.QDX") && exists("SHOP3.QDX"));
  ASSERT_EQ(define_column(e(), keyed("NO", kInteger)), 0);
  ASSERT_EQ(define_column(e(), column("NAME", kText, 0)), 0);  // length 0: TEXT 8
  ASSERT_EQ(define_column(e(), column("CITY", kText, 20)), 0);
  ASSERT_EQ(define_column(e(), column("MEMO", kNote)), 0);
  // Names match without regard to case: "name" finds the pending NAME, and the catalog read back
  // below shows the spelling of the column statement, not this one.
  ASSERT_EQ(define_table(e(), "CUSTOMER", {"NO", "name", "CITY", "MEMO"}), 0);
  // Pending columns serve any number of tables.
  ASSERT_EQ(define_column(e(), column("TOTAL", kCurrency)), 0);
  ASSERT_EQ(define_table(e(), "ORDERS", {"NO", "TOTAL"}), 1);
  ASSERT_EQ(define_end(e()), 0);
  EXPECT_FALSE(definition_block_open(e()));

  // A second block on the open database: its pending list starts empty, so these names
  // are the existing columns of the first table that has them.
  ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  // QTY is the one column no table has yet, so it alone needs a statement in this block; CITY and
  // NO are found in CUSTOMER.
  ASSERT_EQ(define_column(e(), column("QTY", kInteger)), 0);
  ASSERT_EQ(define_table(e(), "LINES", {"CITY", "NO", "QTY"}), 2);
  ASSERT_EQ(define_end(e()), 0);
  EXPECT_EQ(occurrences(screen(), "Begin TORVEX database definition"), 2) << screen();
  EXPECT_EQ(occurrences(screen(), "End TORVEX database definition"), 2) << screen();

  // Closing and opening again makes the checks below read what reached the files, not what the
  // block left in memory.
  close_database(e());
  ASSERT_EQ(open_database(e(), "SHOP", false), 0);
  EXPECT_EQ(column_names("CUSTOMER"), (std::vector<std::string>{"NO", "NAME", "CITY", "MEMO"}));
  EXPECT_EQ(column_names("LINES"), (std::vector<std::string>{"CITY", "NO", "QTY"}));
  struct Expect {
    const char* table;
    const char* column;
    int type, length;
    bool key;
  } expected[] = {
      {"CUSTOMER", "NO", kInteger, 1, true}, {"CUSTOMER", "NAME", kText, 8, false},
      {"CUSTOMER", "CITY", kText, 20, false}, {"CUSTOMER", "MEMO", kNote, 1, false},
      {"ORDERS", "NO", kInteger, 1, true},   {"ORDERS", "TOTAL", kCurrency, 1, false},
      {"LINES", "CITY", kText, 20, false},   {"LINES", "NO", kInteger, 1, true},
      {"LINES", "QTY", kInteger, 1, false},
  };
  // Collects the key root of each keyed column. NO occurs in three tables, so three roots are
  // expected.
  std::vector<int32_t> roots;
  for (const Expect& x : expected) {
    const uint8_t* cd = column_of(x.table, x.column);
    ASSERT_NE(cd, nullptr) << x.table << "." << x.column;
    EXPECT_EQ(cd_type(cd), x.type) << x.table << "." << x.column;
    EXPECT_EQ(cd_length(cd), x.length) << x.table << "." << x.column;
    EXPECT_EQ(cd_key(cd) > 0, x.key) << x.table << "." << x.column;
    if (x.key) roots.push_back(cd_key(cd));
  }
  // Each keyed column has a key of its own, all inside the key file.
  ASSERT_EQ(roots.size(), 3u);
  EXPECT_NE(roots[0], roots[1]);
  EXPECT_NE(roots[1], roots[2]);
  EXPECT_NE(roots[0], roots[2]);
  // The key end is a byte offset into the key file, and after the reopening it must equal the size
  // of that file.
  EXPECT_EQ(file_size("SHOP3.QDX"), uintmax_t(key_end(s())));
  // Roots are block numbers counted from 1 with 512 bytes a block, so block r ends at byte r *
  // 512. Root 1 covers bytes 0 to 511 and needs a key end of at least 512.
  for (int32_t r : roots) EXPECT_LE(int64_t(r) * 512, key_end(s()));
}

TEST_F(DefinitionTest, BeginOnAnExistingDatabaseOpensIt) {
  ASSERT_EQ(define_begin(e(), "DB"), 0);
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  ASSERT_EQ(define_table(e(), "T", {"A"}), 0);
  ASSERT_EQ(define_end(e()), 0);
  close_database(e());

  // The lower-case name finds the database made above. It was closed first, so this begin has to
  // open it.
  ASSERT_EQ(define_begin(e(), "db"), 0);
  EXPECT_NE(screen().find("Database exists"), std::string::npos) << screen();
  EXPECT_EQ(define_column(e(), column("A", kText, 4)), -1);  // A is a column of T now
  EXPECT_EQ(take_error(), 193);
  // No column statement of this block succeeded, so A can only come from T. The result 1 shows
  // that T was loaded as table 0.
  ASSERT_EQ(define_table(e(), "U", {"A"}), 1);
  ASSERT_EQ(define_end(e()), 0);
}

TEST_F(DefinitionTest, BeginNamingTheOpenDatabaseKeepsItOpen) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  ASSERT_EQ(define_begin(e(), "DB"), 0);
  // Not closed and opened again: opening would have said so.
  EXPECT_EQ(screen().find("Database exists"), std::string::npos) << screen();
  EXPECT_TRUE(s().open);
  ASSERT_EQ(define_end(e()), 0);
}

// A begin that fails still opens a block, but a failed one: it remembers the error, and each
// column, table and password statement answers with that same code until the end. This keeps a
// script from defining its tables in the wrong place.
TEST_F(DefinitionTest, FailedBeginsRefuseEveryStatementOfTheirBlock) {
  struct Case {
    const char* what;
    // Held as a function so that each begin runs inside the loop. Run while the array is built,
    // the three would follow each other before the first was checked.
    std::function<int()> begin;
    int error;
  };
  const Case cases[] = {
      {"no name, no database", [&] { return define_begin(e(), std::nullopt); }, 8},
      {"invalid name", [&] { return define_begin(e(), "LONGNAME"); }, 32},
      {"cut name", [&] { return define_begin(e(), "DB", true); }, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.begin(), -1);
    EXPECT_EQ(take_error(), c.error);
    EXPECT_TRUE(definition_block_open(e()));
    EXPECT_EQ(define_column(e(), column("A", kInteger)), -1);
    EXPECT_EQ(take_error(), c.error);
    // Tests the capacity and not the size, because a list that was reserved and left empty would
    // also have size 0.
    EXPECT_EQ(e().definitions.pending.capacity(), 0u) << "no list was reserved";
    EXPECT_EQ(define_table(e(), "T", {"A"}), -1);
    EXPECT_EQ(take_error(), c.error);
    op_define_owner_password(e(), DefineOwnerPasswordOperands{Name{"SECRET", false}});
    EXPECT_EQ(take_error(), c.error);
    // The end of a failed block succeeds and closes it, which lets the next case start without an
    // open block.
    EXPECT_EQ(define_end(e()), 0);
    EXPECT_EQ(screen().find("End TORVEX"), std::string::npos) << "a failed block does not report its end";
    EXPECT_FALSE(definition_block_open(e()));
  }
  EXPECT_FALSE(exists("LONGNAME1.QDX"));
}

TEST_F(DefinitionTest, BeginOnAReadOnlyDatabaseIsRefused) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  close_database(e());
  // The last argument opens the database read-only, so the begin without a name finds an open
  // database and is refused for that reason, not for the missing one (error 8).
  ASSERT_EQ(open_database(e(), "DB", true), 0);
  EXPECT_EQ(define_begin(e(), std::nullopt), -1);
  EXPECT_EQ(take_error(), 41);
  EXPECT_EQ(define_table(e(), "T", {"A"}), -1);
  EXPECT_EQ(take_error(), 41);
  EXPECT_EQ(define_end(e()), 0);
}

TEST_F(DefinitionTest, StatementsOutsideABlockAreRefused) {
  ASSERT_EQ(create_database(e(), "DB"), 0);
  // Without a block the refusal is an error text of the statement and not a numbered error, hence
  // take_text_error here and below.
  EXPECT_EQ(define_column(e(), column("A", kInteger)), -1);
  EXPECT_TRUE(take_text_error());
  EXPECT_EQ(define_table(e(), "T", {"A"}), -1);
  EXPECT_TRUE(take_text_error());
  EXPECT_EQ(define_end(e()), -1);
  EXPECT_TRUE(take_text_error());
  EXPECT_EQ(table_count(s()), 0);
}

TEST_F(DefinitionTest, ABeginInsideABlockStartsAFreshOne) {
  ASSERT_EQ(define_begin(e(), "DB"), 0);
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  // Without a name the begin stays on DB, which the first begin left open; only the list of
  // pending columns starts over.
  ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  EXPECT_EQ(define_table(e(), "T", {"A"}), -1);  // the pending A went with the first block
  EXPECT_EQ(take_error(), -18);
  EXPECT_EQ(message_arg1(), "A");
  ASSERT_EQ(define_end(e()), 0);
}

TEST_F(DefinitionTest, TablesStayWhenLaterStatementsFail) {
  ASSERT_EQ(define_begin(e(), "DB"), 0);
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  ASSERT_EQ(define_table(e(), "T", {"A"}), 0);
  // The statement fails on its second column, after A was already found. U must not survive this,
  // while T, finished before it, must.
  EXPECT_EQ(define_table(e(), "U", {"A", "NOPE"}), -1);
  // Clears the error without checking its number; the numbers of refused tables are tested in
  // TableStatements.
  take_error();
  ASSERT_EQ(define_end(e()), 0);
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  // One table after the reopening: T reached the files and nothing of U did.
  EXPECT_EQ(table_count(s()), 1);
  EXPECT_GE(table_index("T"), 0);
}

}  // namespace
}  // namespace zent::definitions_test
