// Temporary files on every way out of zent: a pointer holds a list that has a file when the
// program ends normally, on a fatal error, and when the key script runs out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/keys/keys.h"
#include "tests/support/harness.h"
#include "tests/support/storage_fixture.h"

namespace zent::e2e {
namespace {

std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
const std::string kEnd = "        STEND\n";

// A table whose rows all hold K = 1 under a key: a selection by K = 1 gathers 1100 positions,
// more than a list holds without a file.
void make_keyed(const Scratch& s) {
  std::unique_ptr<Engine> e = storage_test::make_engine(s.dir());
  ASSERT_TRUE(e);
  ASSERT_EQ(create_database(*e, "SHOP"), 0);
  ColumnSpec k{"K", "", 1, 1, true};
  const int t = create_table(*e, "T", {k}, false);
  ASSERT_GE(t, 0);
  const TableLayout l = table_layout(*e, t);
  TableInfo info = table_info_load(*e, t);
  {
    KeyHold hold(*e, t);
    AppendStream a;
    open_append(*e, a, info);
    for (int i = 0; i < 1100; ++i) {
      uint8_t row[kMaxRowLength];
      const size_t len = row_init(l, row);
      wr32(row + l.columns[0].offset, 1);
      insert_row(*e, info, a, row, len);
    }
    close_append(*e, a);
  }
  table_info_store(*e, info);
  close_database(*e);
}

int temp_files(const Scratch& s) {
  int n = 0;
  for (const auto& f : std::filesystem::directory_iterator(s.dir()))
    if (f.path().filename().string().rfind("_Q", 0) == 0) ++n;
  return n;
}

TEST(TemporaryFiles, NoneIsLeftOnAnyWayOut) {
  const std::string set = lit("SHOP") + "        OPENDB 0\n" + kEnd + lit("#1") + lit("ST") + lit("T") +
                          "        SETPTR 2, 0, where \"K = 1\"\n" + kEnd;
  std::string deep = "        LIT text \"M1\"\n        RUN 0\n" + kEnd + "        RET\n";
  for (int k = 1; k <= 24; ++k) {
    deep += ".module M" + std::to_string(k) + "\n";
    if (k < 24) deep += "        LIT text \"M" + std::to_string(k + 1) + "\"\n        RUN 0\n" + kEnd;
    deep += "        RET\n";
  }
  struct Way {
    const char* what;
    std::string program;
    std::vector<std::string> options;
    int exit_code;
  };
  const Way ways[] = {
      {"normal end", ".module\n" + set + "        RET\n", {}, 0},
      {"fatal error", ".module\n" + set + deep, {}, 1},
      {"key script run out", ".module\n" + set + "        WAITKEY\n" + kEnd + "        RET\n", {"--keys", ""}, 4},
  };
  for (const Way& w : ways) {
    Scratch s;
    make_keyed(s);
    assemble(s, w.program);
    const RunResult r = run_zent(s, "APP", w.options);
    EXPECT_EQ(r.exit_code, w.exit_code) << w.what << r.err << r.screen;
    EXPECT_EQ(var_line(r, "ST"), "INTEGER 0") << w.what;
    EXPECT_EQ(temp_files(s), 0) << w.what;
  }
}

}  // namespace
}  // namespace zent::e2e
