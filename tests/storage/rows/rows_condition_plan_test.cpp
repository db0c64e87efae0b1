// A scan that tests rows from a condition's plan must select exactly what running the
// condition's code selects, and fail exactly where it fails.
#include <algorithm>
#include <functional>

#include "expr/compiler/compiler.h"
#include "expr/expr_state.h"
#include "storage/rows/rows_source.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

class RowsConditionPlan : public StorageTest {
 protected:
  int t = -1;
  void SetUp() override {
    StorageTest::SetUp();
    e().vm.call_code_depth = 1;
    e().vm.expect_type[0] = kAnyType;
    t = make_db_with(e(), {text_col("NAME", 10), integer_col("X"), typed_col("R", 2), typed_col("D", 4),
                           typed_col("C", 6), note_col("M")});
    const std::vector<std::vector<std::string>> rows = {
        {"Jones", "0", "1.5", "01/02/90", "3.25", "first note"},
        {"smith", "10", "-2", "12/31/99", "0", "Second"},
        {"Jackson", "20", "", "", "-1.5", ""},
        {"", "", "0.25", "06/15/95", "", "third note 3"},
        {"Brown  ", "40", "1e3", "02/29/96", "1000", "x"},
        {"J", "-5", "2.5", "01/01/00", "7.125", "J"},
    };
    for (const auto& r : rows) append_texts(e(), t, r);
  }

  struct Outcome {
    std::string rows;
    int error = 0;
    bool planned = false;
  };

  // A scan's test with something done before each row is tested.
  struct Watched {
    ConditionTest test;
    std::function<void(int)> before;
    int rows = 0;
    static int run(Engine& e, void* self, const TableInfo& t, int32_t pos, const uint8_t* data, size_t len) {
      auto& w = *static_cast<Watched*>(self);
      if (w.before) w.before(w.rows);
      ++w.rows;
      return ConditionTest::test(e, &w.test, t, pos, data, len);
    }
  };

  // The ordinals of the selected rows, "failed" when the scan stopped on an error: from the
  // condition's plan (planned) or its code alone; `before` runs before each row's test.
  Outcome scan(const std::string& text, bool planned, std::function<void(int)> before = {}) {
    std::vector<uint8_t> work(kWorkAreaSize, 0);
    CompileInfo info;
    Outcome o;
    if (!expr_compile(e(), kModeWhere, text, work.data(), work.size(), &info)) {
      o.rows = "<no compile>";
      return o;
    }
    CondView v;
    if (!cond_read(work.data(), info.size, v)) {
      o.rows = "<no read>";
      return o;
    }
    e().vm.pending_error = 0;
    Watched w;
    w.before = std::move(before);
    ConditionTest& test = w.test;
    test.use_plan = planned;
    test.cond = &v;
    test.row.set_table(e(), t);
    std::vector<int32_t> all;  // the table's rows in order, to name the selected ones
    RowCursor c;
    scan_open(e(), c, table_info_load(e(), t));
    while (scan_next(e(), c) == 1) all.push_back(c.current);
    scan_open(e(), c, table_info_load(e(), t), Watched::run, &w);
    while (scan_next(e(), c) == 1)
      o.rows += std::to_string(std::find(all.begin(), all.end(), c.current) - all.begin()) + " ";
    if (test.failed) o.rows += "failed";
    o.error = e().vm.pending_error;
    o.planned = test.plan.planned[0] || test.plan.planned[1];
    return o;
  }
};

TEST_F(RowsConditionPlan, PlannedScansSelectWhatTheCodeSelects) {
  if (!expr_state(e())) GTEST_SKIP() << "the engine carries no expression state yet";
  struct Case {
    const char* text;
    bool plain;  // a sequence has the plain shape, so a plan runs
  };
  const Case cases[] = {
      {"X > 10", true},
      {"X >= 10 AND X < 40", true},
      {"NAME = J*", true},
      {"NAME = j?nes", true},
      {"NAME <> J*", true},
      {"NAME > Jones", true},
      {"NAME EQA Jones", false},  // EQA compares two columns
      {"NAME = \"\"", true},
      {"X = \"\"", true},
      {"R < 1.5 OR D > 01/01/95", true},
      {"D = 01/02/90", true},
      {"D = ?\?/?\?/9?", true},
      {"C > 3.2", true},
      {"C <= 0 AND NOT X = 20", true},
      {"NOT X > 0", true},
      {"X = 10 OR NAME = J* AND R > 1", true},
      {"X > 0 AND NOT NAME = B* OR NOT X < 20", true},
      {"M CONTAINS note", true},
      {"M = *note*", true},
      {"NAME < M", true},
      {"X > abc", true},         // the constant does not read as an INTEGER
      {"NAME = 5", true},
      {"D > 13/45/99", true},
      {"X IS NULL", false},
      {"X BETWEEN 0 AND 20", false},
      {"X IN (0, 20, 40)", false},
      {"(X > 0 AND X < 30) OR NAME = B*", false},
      {"X > 0 AND COUNT <= 2", true},  // the first sequence planned, COUNT run as code
      {"NOSUCH > 3", false},     // not a column: the code's own fallback
      {"X > 0 AND R > X", true},  // a word on the right is a constant
      {"X > &V", false},
  };
  for (const Case& c : cases) {
    const Outcome code = scan(c.text, false);
    const Outcome plan = scan(c.text, true);
    EXPECT_EQ(plan.rows, code.rows) << c.text;
    EXPECT_EQ(plan.error, code.error) << c.text;
    EXPECT_EQ(plan.planned, c.plain) << c.text;
  }
}

TEST_F(RowsConditionPlan, WhatChangesDuringAScanIsSeenAsTheCodeSeesIt) {
  if (!expr_state(e())) GTEST_SKIP() << "the engine carries no expression state yet";
  struct Case {
    const char* what;
    const char* text;
    std::function<void(int)> before;
  };
  const Case cases[] = {
      // Analysis mode from the second row on: no short circuit, the last term decides.
      {"cond_mode 1", "X > 0 AND NAME = smith", [&](int r) { e().vm.cond_mode = r >= 1 ? 1 : 0; }},
      // A statement ends between two rows and the date order changes with it.
      {"date order", "D < 06/01/96",
       [&](int r) {
         if (r != 1) return;
         e().values.fmt.date_seq.order = {'D', 'M', 'Y'};
         e().vm.statements_ended += 1;
       }},
  };
  for (const Case& c : cases) {
    const FormatSettings saved = e().values.fmt;
    const Outcome code = scan(c.text, false, c.before);
    e().vm.cond_mode = 0;
    e().values.fmt = saved;
    const Outcome plan = scan(c.text, true, c.before);
    e().vm.cond_mode = 0;
    e().values.fmt = saved;
    EXPECT_EQ(plan.rows, code.rows) << c.what;
  }
}

TEST_F(RowsConditionPlan, CountSeesTheOrdinalAmongRowsThatPassedTheFirstSequence) {
  if (!expr_state(e())) GTEST_SKIP() << "the engine carries no expression state yet";
  for (bool planned : {false, true}) {
    EXPECT_EQ(scan("COUNT = 2", planned).rows, "1 ") << planned;
    EXPECT_EQ(scan("X > -1 AND COUNT = 2", planned).rows, "1 ") << planned;
    EXPECT_EQ(scan("X > -10 AND COUNT > 2", planned).rows, "2 4 5 ") << planned;
  }
}

TEST_F(RowsConditionPlan, ANullAsZeroSettingIsReadAtEveryRow) {
  if (!expr_state(e())) GTEST_SKIP() << "the engine carries no expression state yet";
  // EAh reads a null number as null, whatever the setting: the plan must not add it.
  e().values.null_as_zero = true;
  EXPECT_EQ(scan("X = 0", true).rows, scan("X = 0", false).rows);
  e().values.null_as_zero = false;
  EXPECT_EQ(scan("X = 0", true).rows, scan("X = 0", false).rows);
}

}  // namespace
}  // namespace zent::storage_test
