// The sample database the build makes with its definition program (the README's first look
// at zdb) is sound and holds its three tables.
#include "zdb_fixture.h"

namespace zent::zdb_test {
namespace {

TEST(SampleDatabase, IsSoundWithItsThreeTables) {
  const std::string db = std::string(ZENT_BIN_DIR) + "/../apps/sampledb/SHOP";
  const std::string scratch = ::testing::TempDir();
  const ZdbRun check = run_zdb({"check", db}, scratch);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_TRUE(contains(check.out, "3 tables, 0 views")) << check.out;
  const ZdbRun catalog = run_zdb({"catalog", db}, scratch);
  for (const char* line : {"table CUSTOMER:", "table ITEM:", "table ORDERS:", "  8    REMARKS   NOTE"})
    EXPECT_TRUE(contains(catalog.out, line)) << line << "\n" << catalog.out;
}

}  // namespace
}  // namespace zent::zdb_test
