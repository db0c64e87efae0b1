// Who may read and change a table: owner rights, the table's read and modify passwords,
// and the grants of PASSTAB.
#include "security/grant.h"
#include "tests/security/security_fixture.h"

namespace zent::security_test {
namespace {

using K = AccessKind;

// All cases run on one table. Both password fields are stored anew before each case, so a case
// does not depend on the one before it.
TEST_F(SecurityTest, PasswordMatrix) {
  // The owner is "boss". R: the read right; W: update, insert and delete.
  struct Case {
    // NONE in a password column leaves the table without that password. As a user it must not
    // match such a gap: Reader/NONE refuses user NONE.
    const char* rpw;
    const char* mpw;
    const char* user;
    bool read, write;
  };
  // Letter case and trailing blanks do not count, so "BOSS  " is the owner, but the whole word
  // must match: Reade and Readers both fail against Reader.
  const Case cases[] = {
      // no passwords: everybody
      {"NONE", "NONE", "boss", true, true},     {"NONE", "NONE", "x", true, true},
      {"NONE", "NONE", "NONE", true, true},
      // a read password alone guards writes too
      {"Reader", "NONE", "BOSS  ", true, true}, {"Reader", "NONE", "rEADER", true, true},
      {"Reader", "NONE", "reader  ", true, true}, {"Reader", "NONE", "x", false, false},
      {"Reader", "NONE", "NONE", false, false}, {"Reader", "NONE", "none", false, false},
      // a modify password alone: everybody reads, its holder writes
      {"NONE", "Writer", "boss", true, true},   {"NONE", "Writer", "WRITER", true, true},
      {"NONE", "Writer", "writer ", true, true}, {"NONE", "Writer", "x", true, false},
      {"NONE", "Writer", "NONE", true, false},
      // both: the modify password reads and writes, the read password reads
      {"Reader", "Writer", "Boss", true, true}, {"Reader", "Writer", "wrIter", true, true},
      {"Reader", "Writer", "READER", true, false}, {"Reader", "Writer", "x", false, false},
      {"Reader", "Writer", "NONE", false, false}, {"Reader", "Writer", "Reade", false, false},
      {"Reader", "Writer", "Readers", false, false},
  };
  const int t = table("T");
  // Without an owner password the table passwords would not be applied at all, as OwnerRights
  // shows, and the refusals below could not occur.
  owner_password("boss");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rpw) + "/" + c.mpw + " as " + c.user);
    table_passwords(t, c.rpw, c.mpw);
    user(c.user);
    EXPECT_EQ(check_access(e(), t, K::Read), c.read);
    // A granted check must leave no error behind, so the code is asked for after each call and not
    // once per case.
    EXPECT_EQ(take_error(), c.read ? 0 : 41);
    // Passwords do not tell the three writing kinds apart, so one expected value serves them all.
    // Only grants separate them.
    for (K k : {K::Update, K::Insert, K::Delete}) {
      EXPECT_EQ(check_access(e(), t, k), c.write) << int(k);
      EXPECT_EQ(take_error(), c.write ? 0 : 41);
    }
  }
}

TEST_F(SecurityTest, OwnerRights) {
  const int t = table("T");
  table_passwords(t, "r", "w");
  user("someone");
  EXPECT_TRUE(check_owner(e())) << "a database without an owner password has no owner to protect";
  // The user matches neither "r" nor "w", so this passes only because no owner password is set
  // yet.
  EXPECT_TRUE(check_access(e(), t, K::Delete));
  owner_password("Boss");
  EXPECT_FALSE(check_owner(e()));
  EXPECT_EQ(take_error(), 186);
  user("bOSS    ");
  EXPECT_TRUE(check_owner(e()));
  EXPECT_TRUE(check_access(e(), t, K::Update));
  // With the database closed even the owner is refused, and with 93 instead of 186.
  close_database(e());
  EXPECT_FALSE(check_owner(e()));
  EXPECT_EQ(take_error(), 93);
}

TEST_F(SecurityTest, AStoredFieldOfBlanksIsNoPassword) {
  const int t = table("T");
  owner_password("boss");
  // The blanks go straight into the catalog entry, because the case is about the stored bytes and
  // not about setting a password.
  std::memset(table_def(e().storage, t) + kTdReadPassword, ' ', 8);
  std::memset(table_def(e().storage, t) + kTdModifyPassword, ' ', 8);
  user("x");
  EXPECT_TRUE(check_access(e(), t, K::Update));
  // The owner field is blanked last. Until then x is not the owner, so the update right above can
  // only come from the blank table fields.
  std::memset(e().storage.fixed.data() + kHdrOwnerPassword, ' ', 8);
  EXPECT_TRUE(check_owner(e()));
}

// Each test starts signed on as the owner, since grant_rights refuses anyone else, and switches
// user after granting to check the result.
class Grants : public SecurityTest {
 protected:
  int a = -1, b = -1;
  void SetUp() override {
    SecurityTest::SetUp();
    a = table("A", {col("C1", 1), col("C2", 1), col("C3", 1)});
    b = table("B");
    owner_password("boss");
    user("boss");
  }
  // Returns what grant_rights returns: the number of rows written to PASSTAB, or -1 when the
  // request is refused.
  int grant(std::vector<std::string> users, bool pub, const char* t, std::vector<int> rights,
            std::vector<std::string> columns = {}) {
    GrantRequest g;
    for (const std::string& u : users) g.users.push_back(lit(u));
    g.to_public = pub;
    g.table = t;
    g.rights = rights;
    g.update_columns = columns;
    return grant_rights(e(), g);
  }
};

TEST_F(Grants, PublicSelectOnOneTableRefusesTheOthers) {
  ASSERT_EQ(grant({}, true, "a", {kGrantSelect}), 1);
  user("anybody");
  EXPECT_TRUE(check_access(e(), a, K::Read));
  EXPECT_FALSE(check_access(e(), a, K::Insert));
  EXPECT_EQ(take_error(), 41);
  EXPECT_FALSE(check_access(e(), b, K::Read)) << "b has no passwords, but PASSTAB has rows";
  EXPECT_EQ(take_error(), 41);
  user("boss");
  EXPECT_TRUE(check_access(e(), b, K::Delete)) << "the owner";
}

TEST_F(Grants, UpdateLimitedToColumns) {
  // Each right becomes a row of its own, hence 2. The column list limits the update row only, so
  // the select right still covers the whole table.
  ASSERT_EQ(grant({"Clerk"}, false, "A", {kGrantUpdate, kGrantSelect}, {"c1", "C2"}), 2);
  user("clerk");
  EXPECT_TRUE(check_access(e(), a, K::Update, "C1"));
  EXPECT_TRUE(check_access(e(), a, K::Update, "c2"));
  EXPECT_FALSE(check_access(e(), a, K::Update, "C3"));
  EXPECT_FALSE(check_access(e(), a, K::Update)) << "an update naming no column passes no column limit";
  EXPECT_TRUE(check_access(e(), a, K::Read));
  user("other");
  EXPECT_FALSE(check_access(e(), a, K::Update, "C1"));
  EXPECT_FALSE(check_access(e(), a, K::Read));
}

// For an update of C2 the first row has the right kind but the wrong column, and the search stops
// there without reaching ALL. For a delete the first row does not apply, so the second one
// answers.
TEST_F(Grants, TheFirstApplyingRowDecides) {
  ASSERT_EQ(grant({"clerk"}, false, "A", {kGrantUpdate}, {"C1"}), 1);
  ASSERT_EQ(grant({"clerk"}, false, "A", {kGrantAll}), 1);
  user("CLERK");
  EXPECT_FALSE(check_access(e(), a, K::Update, "C2")) << "the column-limited row comes first";
  EXPECT_TRUE(check_access(e(), a, K::Delete)) << "ALL applies to the other kinds";
}

TEST_F(Grants, GrantChecksAndWritesNothingOnFailure) {
  // Gives -1 while PASSTAB does not exist, which keeps "never created" apart from "created but
  // empty".
  const auto rows = [&] {
    const int t = index_of("PASSTAB");
    return t < 0 ? -1 : td_row_count(table_def(e().storage, t));
  };
  EXPECT_EQ(grant({"x"}, false, "NOPE", {kGrantSelect}), -1);
  EXPECT_EQ(take_error(), 2038);
  EXPECT_EQ(grant({"x"}, false, "A", {kGrantUpdate}, {"C9"}), -1);
  EXPECT_EQ(take_error(), -18);
  // The name has 13 characters where 8 are allowed.
  EXPECT_EQ(grant({"longer than 8"}, false, "A", {kGrantSelect}), -1);
  EXPECT_EQ(take_error(), 198);
  EXPECT_EQ(grant({"x"}, false, "A", {7}), -1);
  EXPECT_EQ(rows(), -1) << "nothing was created";
  user("x");
  EXPECT_EQ(grant({"x"}, false, "A", {kGrantSelect}), -1);
  EXPECT_EQ(take_error(), 186);
  GrantRequest g;
  g.users = {lit("x")};
  g.table = "A";
  g.rights = {kGrantSelect, kGrantInsert};
  // Still signed on as x, who was just refused with 186. Two rights for one user make two rows,
  // the first that PASSTAB holds.
  EXPECT_EQ(grant_rights_unchecked(e(), g), 2) << "the grant PROJECT makes needs no owner";
  EXPECT_EQ(rows(), 2);
}

TEST_F(Grants, RightsTablesAreTheOwners) {
  ASSERT_EQ(grant({}, true, "A", {kGrantAll}), 1);
  // PASSTAB can be named here only because the grant before it created the table.
  ASSERT_EQ(grant({}, true, "PASSTAB", {kGrantAll}), 1);
  const int passtab = index_of("PASSTAB");
  user("intruder");
  // Shows that the public grant does reach this user, so the refusals below come from PASSTAB
  // itself.
  EXPECT_TRUE(check_access(e(), a, K::Insert));
  for (K k : {K::Read, K::Update, K::Insert, K::Delete})
    EXPECT_FALSE(check_access(e(), passtab, k)) << "even a grant of ALL on PASSTAB: " << int(k);
}

TEST_F(Grants, DamagedRowsNeverApply) {
  ASSERT_EQ(grant({}, true, "A", {kGrantSelect}), 1);
  const int passtab = index_of("PASSTAB");
  const TableLayout l = table_layout(e(), passtab);
  const TableInfo info = table_info_load(e(), passtab);
  // PWPERM 9 in the only row: it grants nothing, and PASSTAB still has a row.
  uint8_t rec[kRecordBufferSize];
  int32_t pos = info.first_row;
  ASSERT_EQ(read_row_at(e(), pos, rec), 1);
  // Row positions count from 1, so one is taken off to get the file offset. Then the row header is
  // skipped and the offset of the third column added.
  const size_t perm_at = size_t(pos) - 1 + kRowHeaderSize + l.columns[2].offset;
  // The number 9 as a four-byte integer, lowest byte first.
  uint8_t nine[4] = {9, 0, 0, 0};
  ASSERT_TRUE(e().storage.files[1].write_at(uint32_t(perm_at), nine, 4));
  user("x");
  EXPECT_FALSE(check_access(e(), a, K::Read));
  // B has no passwords and would be open if PASSTAB were empty. The damaged row grants nothing but
  // still counts as a row.
  EXPECT_FALSE(check_access(e(), b, K::Read));
}

}  // namespace
}  // namespace zent::security_test

#include "selection/views/views.h"

namespace zent::security_test {
namespace {

// A view carries passwords of its own, and reading it needs the read right on each of its
// tables as well: a view without passwords over a guarded table opens nothing.
TEST_F(SecurityTest, AViewNeedsTheReadRightOnItsTables) {
  const int guarded = table("GUARDED", {col("NO", 1), col("PAY", 1)});
  table("OPEN", {col("NO", 1), col("CITY", 3, 8)});
  table_passwords(guarded, "payroll", "NONE");
  ASSERT_EQ(define_view(e(), "JOINED", {"NO", "CITY", "PAY"}, {"OPEN", "GUARDED"}, std::nullopt), 0) << take_error();
  const int view = index_of("JOINED");
  // The view's own passwords are cleared, so the refusal below can only come from GUARDED.
  table_passwords(view, "NONE", "NONE");
  owner_password("boss");
  user("clerk");
  EXPECT_FALSE(check_access(e(), view, AccessKind::Read));
  EXPECT_EQ(take_error(), 41);
  // The same user may read OPEN, which leaves the guarded table as the one that closes the view.
  EXPECT_TRUE(check_access(e(), index_of("OPEN"), AccessKind::Read));
  user("PAYROLL");
  EXPECT_TRUE(check_access(e(), view, AccessKind::Read));
}

}  // namespace
}  // namespace zent::security_test
