// A definition block run from compiled code by the real zent: the statements decoded from
// the DEFINE instruction reach the database files.
#include <gtest/gtest.h>

#include <string>

#include "platform/bytes.h"
#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

const std::string kEnd = "        STEND\n";

std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
std::string define(int w) { return "        DEFINE " + std::to_string(w) + "\n" + kEnd; }
// A column statement: statement 2, the type in bits 8-11, a length flag in bits 4-7, the key flag.
std::string column(const std::string& name, int type, int length = 0, bool key = false) {
  std::string s = lit(name);
  if (length) s += "        LIT integer " + std::to_string(length) + "\n";
  return s + define(0x2000 | (type << 8) | (length ? 0x10 : 0) | (key ? 1 : 0));
}
std::string table(const std::string& name, const std::vector<std::string>& columns) {
  std::string s = lit(name);
  for (const std::string& c : columns) s += lit(c);
  return s + define(0x4000 | int(columns.size()));
}

TEST(DefinitionBlock, CompiledStatementsCreateTheDatabase) {
  Scratch s;
  assemble(s, ".module\n" + lit("SHOP") + define(0x0001) + column("NO", 1, 0, true) + column("NAME", 3, 20) +
                  column("NAME", 3, 30) +                  // redefined
                  column("BAD", 1, 4) +                    // a length for an INTEGER: 197
                  table("CUSTOMER", {"NO", "NAME"}) +
                  table("ORDERS", {"NO", "MISSING"}) +     // -18
                  define(0x8000) + "        CLOSEDB\n" + kEnd + "        RET\n");
  const RunResult r = run_zent(s, "APP", {});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.screen;
  EXPECT_NE(r.screen.find("Begin TORVEX database definition"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Column NAME is redefined"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("197"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("-18"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("End TORVEX database definition"), std::string::npos) << r.screen;

  // File 1 after the close: one table of two columns, NO keyed, NAME TEXT 30.
  const std::string f = s.read("SHOP1.QDX");
  ASSERT_EQ(f.size(), 1217u + 42 + 2 * 18) << "file 1 holds one table and its two columns";
  const auto* b = reinterpret_cast<const uint8_t*>(f.data());
  EXPECT_EQ(rd16s(b + 50), 1);
  EXPECT_EQ(rd16s(b + 52), 2);
  EXPECT_EQ(f.substr(1217, 8), "CUSTOMER");
  const uint8_t* no = b + 1217 + 42;
  const uint8_t* name = no + 18;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(no), 8), "NO      ");
  EXPECT_GT(rd32s(no + 14), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), 8), "NAME    ");
  EXPECT_EQ(rd16s(name + 10), 3);
  EXPECT_EQ(rd16s(name + 12), 30);
}

}  // namespace
}  // namespace zent::e2e
