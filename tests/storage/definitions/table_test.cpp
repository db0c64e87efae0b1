// Table statements: what they copy from existing columns, their failures and what a
// failure leaves in the catalog and the key file.
#include <cstring>

#include "security/passwords.h"
#include "storage/catalog/catalog_hooks.h"
#include "tests/storage/definitions/definitions_fixture.h"

namespace zent::definitions_test {
namespace {

// Tests table statements, passwords and rules in a block that SetUp begins on a new database DB.
// Refusals are judged by more than their error: catalog() takes a byte copy before the statement,
// and the copy must equal the catalog afterwards, so a changed counter or a leftover entry shows
// up. Where keys are involved the key end is compared as well, since it tells whether key blocks
// taken for a failed table were returned.
class TableStatements : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    ASSERT_EQ(define_begin(e(), "DB"), 0);
  }
  // The catalog as it stands in memory: header counters, both directories in use.
  std::vector<uint8_t> catalog() {
    // Copies each directory just up to its count. Bytes that a failed statement wrote beyond the
    // counts are not compared, as no entry in use covers them.
    std::vector<uint8_t> b(s().fixed.begin(), s().fixed.begin() + kHeaderSize);
    b.insert(b.end(), s().tables.begin(), s().tables.begin() + table_count(s()) * kTableDefSize);
    b.insert(b.end(), s().columns.begin(), s().columns.begin() + column_count(s()) * kColumnDefSize);
    return b;
  }
};

TEST_F(TableStatements, AnExistingColumnIsCopiedFromTheFirstTableThatHasIt) {
  ASSERT_EQ(define_column(e(), column("CODE", kText, 5)), 0);
  ASSERT_EQ(define_table(e(), "A", {"CODE"}), 0);
  ASSERT_EQ(define_end(e()), 0);
  // The new block has an empty pending list, so from here on CODE is known solely as a column of
  // A.
  ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  ASSERT_EQ(define_column(e(), keyed("REF", kInteger)), 0);
  ASSERT_EQ(define_table(e(), "B", {"REF"}), 1);
  ASSERT_EQ(define_end(e()), 0);
  // A table C whose REF is TEXT would be found after B: B's REF wins.
  ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  // Neither name is pending in this block: REF is copied from B and CODE from A.
  ASSERT_EQ(define_table(e(), "C", {"REF", "CODE"}), 2);
  const uint8_t* ref = column_of("C", "REF");
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(cd_type(ref), kInteger);
  EXPECT_GT(cd_key(ref), 0) << "a keyed column is keyed in the new table too";
  EXPECT_NE(cd_key(ref), cd_key(column_of("B", "REF"))) << "with a key of its own";
  const uint8_t* code = column_of("C", "CODE");
  EXPECT_EQ(cd_type(code), kText);
  EXPECT_EQ(cd_length(code), 5);
  EXPECT_EQ(cd_key(code), 0);
  // A pending column of that name comes before the existing ones.
  ASSERT_EQ(define_end(e()), 0);
  ASSERT_EQ(define_begin(e(), std::nullopt), 0);
  // The name belongs to existing columns, so the statement is refused with 193 before a REF of
  // another type could compete with theirs.
  EXPECT_EQ(define_column(e(), column("REF", kText)), -1);
  EXPECT_EQ(take_error(), 193);
}

TEST_F(TableStatements, RefusedTables) {
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  // T has to exist for the "name in use" case, and A stays pending so that the other cases fail
  // for their own reason and not for a missing column.
  ASSERT_EQ(define_table(e(), "T", {"A"}), 0);
  struct Case {
    const char* what;
    const char* table;
    std::vector<std::string> columns;
    int error;  // 0: the statement's own error text
    const char* arg;
  } cases[] = {
      {"unknown column", "U", {"A", "NOPE"}, -18, "NOPE"},
      {"name in use", "t", {"A"}, 55, "t"},
      {"COMPCOLS", "COMPCOLS", {"A"}, 57, nullptr},
      {"a column named twice", "U", {"A", "a"}, 55, "a"},
      {"no columns", "U", {}, 0, nullptr},
      {"no name", "", {"A"}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so a trace is blamed on the statement that left it.
    const std::vector<uint8_t> before = catalog();
    EXPECT_EQ(define_table(e(), c.table, c.columns), -1);
    if (c.error) {
      EXPECT_EQ(take_error(), c.error);
    } else {
      EXPECT_TRUE(take_text_error());
    }
    if (c.arg) {
      // The argument has the spelling of the refused statement: "t" and "a", not the T and A
      // already defined.
      EXPECT_EQ(message_arg1(), c.arg);
    }
    EXPECT_EQ(catalog(), before);
  }
}

TEST_F(TableStatements, AFailureOnTheLastColumnLeavesNoTraceAndGivesTheKeySpaceBack) {
  ASSERT_EQ(define_column(e(), keyed("K1", kInteger)), 0);
  ASSERT_EQ(define_column(e(), column("K2", kText, 10, true)), 0);
  ASSERT_EQ(define_column(e(), column("BIG1", kText, 1500)), 0);
  ASSERT_EQ(define_column(e(), column("BIG2", kText, 1500)), 0);
  ASSERT_EQ(define_column(e(), column("BIG3", kText, 1500)), 0);
  // FIRST takes key space of its own, so the failed table has to return to this key end and not
  // merely to an empty key file.
  ASSERT_EQ(define_table(e(), "FIRST", {"K1"}), 0);
  const std::vector<uint8_t> before = catalog();
  const int32_t key_end_before = key_end(s());

  // The third 1500-character column makes the row longer than 4096 bytes.
  EXPECT_EQ(define_table(e(), "WIDE", {"K1", "K2", "BIG1", "BIG2", "BIG3"}), -1);
  // K1 and K2 are keyed and stand before the columns that break the limit: 3 * 1500 = 4500 is over
  // 4096, while NARROW below, with one such column, fits.
  EXPECT_EQ(take_error(), 49);
  EXPECT_EQ(catalog(), before);
  EXPECT_EQ(key_end(s()), key_end_before);
  EXPECT_EQ(table_index("WIDE"), -1);

  // The next table takes the same key blocks and the catalog opens sound.
  ASSERT_EQ(define_table(e(), "NARROW", {"K1", "K2", "BIG1"}), 1);
  const int32_t root = cd_key(column_of("NARROW", "K1"));
  // Block numbers count from 1, so the root's first byte is (root - 1) * 512. If the key end was
  // 512, the root must be block 2; a higher number would mean the failed table still held blocks.
  EXPECT_EQ(int64_t(root - 1) * 512, key_end_before);
  ASSERT_EQ(define_end(e()), 0);
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  EXPECT_EQ(column_names("NARROW"), (std::vector<std::string>{"K1", "K2", "BIG1"}));
  EXPECT_EQ(table_count(s()), 2);
}

TEST_F(TableStatements, CatalogLimits) {
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  // Each table adds a column entry of its own, although A is declared once.
  for (int t = 0; t < 79; ++t) ASSERT_EQ(define_table(e(), "T" + std::to_string(t), {"A"}), t);
  ASSERT_EQ(define_column(e(), column("B", kInteger)), 0);
  // 79 columns are in use: a table of 722 would pass 800.
  std::vector<std::string> many;
  // The names all differ, so the refusal cannot be the one for a column named twice.
  for (int i = 0; i < 722; ++i) many.push_back("#" + std::to_string(i));
  EXPECT_EQ(define_table(e(), "WIDE", many), -1);
  EXPECT_EQ(take_error(), 50);
  // The eightieth table, index 79, still fits. It brings the columns to 81, far from 800, so the
  // refusal of T80 is due to the number of tables.
  ASSERT_EQ(define_table(e(), "T79", {"A", "B"}), 79);
  EXPECT_EQ(define_table(e(), "T80", {"A"}), -1);
  EXPECT_EQ(take_error(), 48);
}

TEST_F(TableStatements, PasswordsOfTablesAndTheOwner) {
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  ASSERT_EQ(define_table(e(), "T", {"A"}), 0);
  // Password operands arrive scrambled, as compiled code holds them.
  auto literal = [&](std::string_view clear) {
    // Holds at most 8 characters, and callers must keep to that because clear.size() bytes are
    // read from it. The string is built with its length since scrambled bytes may include zeros.
    uint8_t b[8];
    password_scramble(password_key(e()), clear, b);
    return std::string(reinterpret_cast<const char*>(b), clear.size());
  };
  uint8_t stored[8];
  // The last flag chooses between the read password (false) and the modify password (true); the
  // one before it says that the operand was cut.
  ASSERT_EQ(set_table_password(e(), "t", literal("READER"), false, false), 0);
  ASSERT_EQ(set_table_password(e(), "T", literal("WRITER"), false, true), 0);
  // The expected bytes come from the clear text, so this also shows that the operand was
  // unscrambled before it was stored. T is table 0.
  password_stored_form(e(), "READER", stored);
  EXPECT_EQ(std::memcmp(table_def(s(), 0) + kTdReadPassword, stored, 8), 0);
  password_stored_form(e(), "WRITER", stored);
  EXPECT_EQ(std::memcmp(table_def(s(), 0) + kTdModifyPassword, stored, 8), 0);
  EXPECT_EQ(set_table_password(e(), "NOPE", literal("X"), false, false), -1);
  EXPECT_EQ(take_error(), 2038);
  EXPECT_EQ(message_arg1(), "NOPE");
  // The 8 characters given would fit; the flag for a cut operand is what brings error 198.
  EXPECT_EQ(set_table_password(e(), "T", literal("TOOLONGP"), true, false), -1);
  EXPECT_EQ(take_error(), 198);

  ASSERT_EQ(set_owner_password(e(), literal("BOSS"), false), 0);
  password_stored_form(e(), "BOSS", stored);
  EXPECT_EQ(std::memcmp(s().fixed.data() + kHdrOwnerPassword, stored, 8), 0);
  EXPECT_EQ(set_owner_password(e(), literal("BOSSBOSS"), true), -1);
  EXPECT_EQ(take_error(), 198);
  ASSERT_EQ(define_end(e()), 0);
  close_database(e());
  ASSERT_EQ(open_database(e(), "DB", false), 0);
  // stored still holds the form of BOSS, so this proves both that it reached the file and that the
  // refused BOSSBOSS did not replace it.
  EXPECT_EQ(std::memcmp(s().fixed.data() + kHdrOwnerPassword, stored, 8), 0);
}

TEST_F(TableStatements, ValidationRulesNeedTheirTableAndColumns) {
  // T does not exist yet, so the rule fails with the same 2038 as a password for an unknown table.
  EXPECT_EQ(define_rule(e(), "too big", {RuleEntry{0, "A", "T", 5, "", "", "10"}}), -1);
  EXPECT_EQ(take_error(), 2038);
  ASSERT_EQ(define_column(e(), column("A", kInteger)), 0);
  ASSERT_EQ(define_table(e(), "T", {"A"}), 0);
  // The results 1 and 2 of the accepted rules show that the refused one was not counted.
  EXPECT_EQ(define_rule(e(), "too big", {RuleEntry{0, "A", "T", 5, "", "", "10"}}), 1);
  EXPECT_EQ(define_rule(e(), "again", {RuleEntry{0, "A", "T", 4, "", "", "3"}}), 2);
}

}  // namespace
}  // namespace zent::definitions_test
