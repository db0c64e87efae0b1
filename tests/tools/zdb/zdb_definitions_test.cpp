// zdb on the definitions of views and computed columns: what catalog lists, what check finds.
#include "selection/views/views.h"
#include "storage/computed/computed.h"
#include "storage/views/view_catalog.h"
#include "zdb_fixture.h"

namespace zent::zdb_test {
namespace {

// Damages the stored definitions of views and of a computed column, and checks that zdb names the
// one that no longer fits. SetUp() builds a sound database with a two-table view under a
// condition, a one-table view without one, and the computed column TWICE. Each test closes it
// before zdb, a separate process, reads the files. The damage test reopens it for each case and
// then builds a new one, so no damage carries over.
class Definitions : public ZdbTest {
 protected:
  void SetUp() override {
    ZdbTest::SetUp();
    const int c = make_db_with(e(), {integer_col("ID"), text_col("NAME", 10)}, "CUST");
    const int o = create_table(e(), "ORDERS", {integer_col("NO"), integer_col("ID"), integer_col("QTY"),
                                               ColumnSpec{"TWICE", "QTY * 2", 0, 1, false}},
                               false);
    ASSERT_GE(o, 0) << e().vm.pending_error;
    put_row(e(), c, {"1", "Ann"});
    ASSERT_EQ(define_view(e(), "CO", {"NAME", "NO", "ID"}, {"CUST", "ORDERS"}, std::string_view("NAME = \"A n\"")),
              0);
    ASSERT_EQ(define_view(e(), "ONE", {"ID"}, {"CUST"}, std::nullopt), 0);
  }
  // Needs an open database, so the damage cases call it only after the reopening. The result stays
  // -1 unless find_table() sets it.
  int table(const std::string& name) {
    int t = -1;
    find_table(e(), name, &t);
    return t;
  }
};

TEST_F(Definitions, CatalogListsThemAndCheckFindsThemSound) {
  close_database(e());
  const ZdbRun cat = zdb("catalog");
  EXPECT_EQ(cat.status, 0) << said(cat);
  EXPECT_TRUE(contains(cat.out, "  tables: CUST, ORDERS\n")) << cat.out;
  // The view names ID once, but both of its tables have that column, so it is listed from each.
  EXPECT_TRUE(contains(cat.out, "  columns: NAME from CUST, NO from ORDERS, ID from CUST, ID from ORDERS\n")) << cat.out;
  EXPECT_TRUE(contains(cat.out, "  condition: NAME = \"A n\" \n")) << cat.out;
  EXPECT_TRUE(contains(cat.out, "  computed TWICE = 'QTY' * 2\n")) << cat.out;
  const ZdbRun check = zdb("check");
  EXPECT_EQ(check.status, 0) << said(check);
}

TEST_F(Definitions, CheckReportsWhatNoLongerFits) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    // The stale COMPCOLS row is reported with exit status 0; the other cases end in 1.
    int status;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a VIEWS row naming a missing table",
       [&] { put_row(e(), table("VIEWS"), {"CO", "NO", "GONE"}); }, 1, "VIEWS names a missing table GONE"},
      {"a VIEWS row naming a missing column",
       [&] { put_row(e(), table("VIEWS"), {"CO", "CITY", "CUST"}); }, 1, "column CITY of CUST"},
      {"a computed column without its row",
       [&] {
         // TWICE is the only computed column made here, so the first row of COMPCOLS is the one
         // that describes it.
         TableInfo t = table_info_load(e(), table("COMPCOLS"));
         ASSERT_EQ(delete_row(e(), false, t.first_row, t), 1);
         table_info_store(e(), t);
         write_table_def(e(), t.index);
       },
       1, "computed column ORDERS.TWICE: 0 COMPCOLS rows"},
      {"a stale row of a stored column",
       [&] { put_row(e(), table("COMPCOLS"), {"CUST", "NAME", "3", "", "", ""}); }, 0, "stale row for CUST.NAME"},
      {"a condition above the stored limit",
       [&] {
         TableInfo t = table_info_load(e(), table("VIEWWHER"));
         ASSERT_EQ(delete_row(e(), false, t.first_row, t), 1);
         table_info_store(e(), t);
         std::string note(8, '\0');
         note[0] = 100;  // n 100, w 726: 100 + 2904
         // 726 is 0x02D6, so D6 goes to index 2 and 02 to index 3. The total of 3004 is just above
         // the limit of 3000.
         note[2] = char(726 & 0xFF);
         note[3] = char(726 >> 8);
         put_row(e(), t.index, {"CO", note});
       },
       1, "more than the 3000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(open_database(e(), "DB", false), 0);
    c.damage();
    close_database(e());
    const ZdbRun check = zdb("check");
    EXPECT_EQ(check.status, c.status) << said(check);
    EXPECT_TRUE(contains(check.out, c.says)) << said(check);
    // Back to the sound database for the next case.
    TearDown();
    // gtest calls TearDown() once more after the test, so the last round has to leave a database
    // set up too.
    SetUp();
  }
}

}  // namespace
}  // namespace zent::zdb_test
