// Statistics of a column: the exact line, the errors, the results against exact arithmetic
// on random data with nulls, offset data, conversions to INTEGER and into variables.
#include <gtest/gtest.h>

#include <random>

#include "selection/views/views.h"
#include "tests/commands/display/display_fixture.h"
#include "values/variables.h"

namespace zent::storage_test {
namespace {

// The values match the low four bits of a statistic selector, so kCount is 1 and kRows is 8.
// Selector 0 asks for every statistic the column's type has.
enum : int { kCount = 1, kMin, kMax, kAvg, kSum, kStd, kVar, kRows };

// The text must not be longer than w: the subtraction is unsigned and would wrap to a huge width.
// The same holds for left().
std::string right(const std::string& s, size_t w) { return std::string(w - s.size(), ' ') + s; }
std::string left(const std::string& s, size_t w) { return s + std::string(w - s.size(), ' '); }
const std::string kGap(9, ' ');

// Each test starts from three rows in which N and D hold one null each, at different rows, and M
// is null throughout, so a count of values can be told from a count of rows. Tests that need other
// columns replace this database with their own.
class Statistics : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    t = make_db_with(e(), {integer_col("N"), typed_col("D", T_DOUBLE), text_col("NAME", 10),
                           typed_col("DAY", T_DATE), note_col("M")});
    const double day = 2186892;  // 07/04/88
    // "apple" < "Banana" < "cherry" only when letters are compared without regard to case.
    add_row(t, {1, 2.5, std::nullopt, day}, {"", "", "Banana"});
    add_row(t, {2, std::nullopt, std::nullopt, day + 1}, {"", "", "apple"});
    add_row(t, {std::nullopt, 4.0, std::nullopt, day + 4}, {"", "", "cherry"});
  }

  // Splits the selector the way the tests write it: 0x48 gives statistic 8 (kRows) with row_count
  // set, while plain kRows leaves row_count off.
  StatisticsOperands ops(int selector, const std::string& column, const std::string& table = "T",
                         const std::string& where = "") {
    StatisticsOperands o;
    o.statistic = selector & 0x0F;
    o.row_count = selector & 0x40;
    o.column_is_name = true;
    o.column = name(column);
    o.table = name(table);
    o.where = cond(where);
    return o;
  }
  std::vector<std::string> run(const StatisticsOperands& o) {
    // An error left by an earlier run would otherwise be taken for this one's, since the tests
    // read pending_error afterwards.
    e().vm.pending_error = 0;
    return output_of([&] { op_statistics(e(), o); });
  }
  // The value stored into variable R (a new one unless `keep` leaves it as it is).
  ValueRef stored(int selector, const std::string& column, bool keep = false) {
    // Without the clear, R would keep the type of the previous result, and the new value would be
    // converted to it instead of bringing its own type.
    if (!keep) var_clear(e(), "R");
    StatisticsOperands o = ops(selector, column);
    o.result_variable = name("R");
    run(o);
    return var_find(e(), "R");
  }
};

TEST_F(Statistics, TheLineOfEachTypeAndOfOneStatistic) {
  // N holds 1, 2 and null: Count skips the null, Rows does not. The average 1.5 is shown rounded
  // as 2, while the deviation 0.5 and the variance 0.25 are cut to 0.
  EXPECT_EQ(run(ops(0, "N")),
            std::vector<std::string>{"N        Count =    " + right("2", 10) + kGap + "Rows =     " + right("3", 10) +
                                     kGap + "Minimum =  " + right("1", 10) + kGap + "Maximum =  " + right("2", 10) +
                                     kGap + "Sum =      " + right("3", 10) + kGap + "Average =  " + right("2", 10) +
                                     kGap + "Std Dev =  " + right("0", 10) + kGap + "Variance = " + right("0", 10)});
  // A text column has only its extremes besides the two counts, and they fill a field of 30
  // characters.
  EXPECT_EQ(run(ops(0, "NAME")),
            std::vector<std::string>{"NAME     Count =    " + right("3", 10) + kGap + "Rows =     " + right("3", 10) +
                                     kGap + "Minimum =  " + left("apple", 30) + kGap + "Maximum =  " +
                                     left("cherry", 30)});
  // The days lie 0, 1 and 4 after 07/04/88, so their average is 1.67 days later and rounds to
  // 07/06/88. A date has no sum, deviation or variance.
  EXPECT_EQ(run(ops(0, "DAY")),
            std::vector<std::string>{"DAY      Count =    " + right("3", 10) + kGap + "Rows =     " + right("3", 10) +
                                     kGap + "Minimum =  " + left("07/04/88", 30) + kGap + "Maximum =  " +
                                     left("07/08/88", 30) + kGap + "Average =  " + left("07/06/88", 30)});
  // The null is left out of the divisor as well: (2.5 + 4.0) / 2 = 3.25.
  EXPECT_EQ(run(ops(kAvg, "D")), std::vector<std::string>{"D        Average =  " + right("3.25", 22)});
  EXPECT_EQ(run(ops(kSum, "N", "T", "N > 5")),
            (std::vector<std::string>{"-WARNING- No rows satisfy the WHERE clause",
                                      "N        Sum =      " + right("-0-", 10)}));
  EXPECT_EQ(e().vm.pending_error, 0) << "one statistic: the empty selection's error is cleared";
  // Rows needs no column, so nine blanks stand where the column's name would be.
  EXPECT_EQ(run(ops(0x48, "")), std::vector<std::string>{kGap + "Rows =     " + right("3", 10)});
  EXPECT_EQ(run(ops(kCount, "M")), std::vector<std::string>{"M        Count =    " + right("0", 10)});
}

TEST_F(Statistics, AllStatisticsOfNoRowKeepTheEmptySelectionsError) {
  // Selector 0 differs from a single statistic here: both print the warning, but this one leaves
  // error 2059 pending.
  const std::vector<std::string> out = run(ops(0, "D", "T", "N > 5"));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].substr(0, 30), "D        Count =             0");
  EXPECT_NE(out[1].find("Minimum =  " + right("-0-", 22)), std::string::npos) << out[1];
  EXPECT_EQ(e().vm.pending_error, 2059);
}

TEST_F(Statistics, Errors) {
  // A case with an error must print nothing, one without must print a single line. A DATE can be
  // averaged but has no variance or deviation, and asking for everything on the note column M
  // succeeds although its SUM and MIN alone give 84.
  struct Case {
    int selector;
    const char* column;
    const char* table;
    int error;
  } cases[] = {
      {0, "N", "NOSUCH", 2038}, {kSum, "NOSUCH", "T", -18}, {kSum, "M", "T", 84},   {kMin, "M", "T", 84},
      {kSum, "NAME", "T", 150}, {kAvg, "NAME", "T", 150},  {kVar, "DAY", "T", 150}, {kStd, "DAY", "T", 150},
      {kAvg, "DAY", "T", 0},    {kCount, "M", "T", 0},     {0, "M", "T", 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> out = run(ops(c.selector, c.column, c.table));
    EXPECT_EQ(e().vm.pending_error, c.error) << c.selector << " " << c.column;
    EXPECT_EQ(out.size(), c.error == 0 ? 1u : 0u) << c.column;
  }
  close_database(e());
  run(ops(0, "N"));
  EXPECT_EQ(e().vm.pending_error, 93);
}

TEST_F(Statistics, SmallCasesOfTheFormulas) {
  // Averages round half away from zero: 1.5 gives 2 and -1.5 gives -2. The variance divides by n,
  // not n - 1: the eight values have mean 5 and squared deviations adding up to 32, so 32 / 8 = 4.
  // The sum 1,200,000,000 would still fit in 32 bits, so the null tests the narrower range of the
  // INTEGER type.
  struct Case {
    std::vector<double> values;
    int selector;
    double want;  // NaN: null
  } cases[] = {
      {{1, 2}, kAvg, 2},
      {{-1, -2}, kAvg, -2},
      {{2, 4, 4, 4, 5, 5, 7, 9}, kVar, 4},
      {{2, 4, 4, 4, 5, 5, 7, 9}, kStd, 2},
      {{7}, kVar, 0},
      {{600000000, 600000000}, kSum, NAN},  // beyond INTEGER: null, never a wrapped number
      {{600000000, 600000000}, kAvg, 600000000},
      {{-999999999, -999999999, 999999999}, kVar, NAN},  // 8.9e17: null as an INTEGER
  };
  for (const Case& c : cases) {
    // Each case needs a fresh database. DisplayTest::SetUp is named outright because the fixture's
    // own SetUp would create its five-column T again.
    DisplayTest::TearDown();
    DisplayTest::SetUp();
    t = make_db_with(e(), {integer_col("N")});
    for (double v : c.values) add_row(t, {v});
    // The extra null must change nothing: counted as a value, it would turn the average of 1 and 2
    // from 1.5 into 1.
    add_row(t, {std::nullopt});
    const ValueRef r = stored(c.selector, "N");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(value_type(r), T_INTEGER);
    if (std::isnan(c.want)) EXPECT_TRUE(is_null(r)) << c.values[0];
    else EXPECT_EQ(rd32s(r), int32_t(c.want)) << c.values[0] << " " << c.selector;
  }
}

// Values k / scale + offset in every numeric type, with nulls, against the exact mean and
// population variance of the integers k.
TEST_F(Statistics, RandomDataAgainstExactArithmetic) {
  // Scales of 8, 16 and 1024 are powers of two, so the REAL and DOUBLE values are stored without
  // rounding, and a scale of 100 makes k a number of cents. The INTEGER range of 30000 keeps the
  // variance at 900,000,000 or less, inside the type.
  struct Kind {
    int16_t type;
    double scale, offset;
    int64_t range;
  } kinds[] = {{T_INTEGER, 1, 0, 30000}, {T_REAL, 8, 0, 100000},  {T_CURRENCY, 100, 0, 100000000},
               {T_DOUBLE, 1024, 0, 1 << 30}, {T_DOUBLE, 16, 1e9, 100}, {T_CURRENCY, 100, 1e9, 1000}};
  // The fixed seed repeats the same data in every run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  for (const Kind& k : kinds) {
    SCOPED_TRACE(std::to_string(k.type) + " offset " + std::to_string(k.offset));
    DisplayTest::TearDown();
    DisplayTest::SetUp();
    t = make_db_with(e(), {typed_col("X", k.type)});
    // 64 bits are too few: with offset 1e9 and scale 100 an integer is near 1e11 and its square
    // near 1e22.
    __int128 sum = 0, squares = 0;
    int64_t n = 0, least = INT64_MAX, greatest = INT64_MIN;
    std::uniform_int_distribution<int64_t> pick(-k.range, k.range);
    for (int i = 0; i < 700; ++i) {
      if (i % 9 == 4) {
        add_row(t, {std::nullopt});
        continue;
      }
      const int64_t v = pick(rng);
      add_row(t, {double(v) / k.scale + k.offset});
      // The offset in units of k. It goes into the sums but not into least and greatest, which get
      // it back when the extremes are compared.
      const int64_t off = int64_t(k.offset * k.scale);
      least = std::min(least, v);
      greatest = std::max(greatest, v);
      sum += v + off;
      squares += __int128(v + off) * (v + off);
      ++n;
    }
    const double scale = k.scale;
    const double mean = double(sum) / double(n) / scale;
    // (n * squares - sum * sum) / n² is exact up to the final divisions, because the large terms
    // cancel in integers. For 1 and 2 it is (2 * 5 - 3 * 3) / 4 = 0.25.
    const double var = double(__int128(n) * squares - sum * sum) / double(__int128(n) * n) / (scale * scale);
    EXPECT_EQ(rd32s(stored(kCount, "X")), n);
    const double got_mean = value_to_double(e(), stored(kAvg, "X"));
    const double got_sum = value_to_double(e(), stored(kSum, "X"));
    const double got_var = value_to_double(e(), stored(kVar, "X"));
    const double got_std = value_to_double(e(), stored(kStd, "X"));
    // A relative tolerance, used for REAL and DOUBLE only; the INTEGER results must match exactly.
    const double tol = k.type == T_REAL ? 1e-6 : 1e-13;
    if (k.type == T_INTEGER) {
      EXPECT_EQ(got_sum, double(sum));
      // The mean is rounded to the nearest whole number but the variance is cut, so the two need
      // different expectations.
      EXPECT_EQ(got_mean, std::round(mean));
      EXPECT_EQ(got_var, std::trunc(var));
    } else if (k.type == T_CURRENCY) {
      EXPECT_EQ(got_sum, double(sum) / scale) << "exact";
      // Half a cent is the most that rounding to CURRENCY's two decimals can add.
      EXPECT_NEAR(got_mean, mean, 0.005);
      EXPECT_NEAR(got_var, var, std::max(0.005, var * 1e-13));
      EXPECT_NEAR(got_std, std::sqrt(var), 0.005);
    } else {
      EXPECT_NEAR(got_sum, double(sum) / scale, std::fabs(double(sum) / scale) * tol);
      EXPECT_NEAR(got_mean, mean, std::fabs(mean) * tol);
      EXPECT_NEAR(got_var, var, var * tol);
      EXPECT_NEAR(got_std, std::sqrt(var), std::sqrt(var) * tol);
    }
    EXPECT_EQ(value_to_double(e(), stored(kMin, "X")), double(least) / scale + k.offset);
    EXPECT_EQ(value_to_double(e(), stored(kMax, "X")), double(greatest) / scale + k.offset);
  }
}

TEST_F(Statistics, OffsetValuesKeepTheirVariance) {
  DisplayTest::TearDown();
  DisplayTest::SetUp();
  t = make_db_with(e(), {typed_col("X", T_DOUBLE)});
  // The deviations -2 to 2 give 10 / 5 = 2. Squares near 1e18 lie where neighbouring doubles are
  // 128 apart, so a variance taken as a difference of summed squares would lose this result.
  for (int i = 1; i <= 5; ++i) add_row(t, {1e9 + i});
  EXPECT_EQ(value_to_double(e(), stored(kVar, "X")), 2.0);
  EXPECT_EQ(value_to_double(e(), stored(kStd, "X")), std::sqrt(2.0));
  EXPECT_EQ(value_to_double(e(), stored(kAvg, "X")), 1e9 + 3);
  // An overflowing sum: every statistic built on it null, COUNT and the extremes kept.
  add_row(t, {1.5e308});
  // Together the two exceed the largest double, about 1.8e308, though each is valid by itself and
  // must still be found as the maximum.
  add_row(t, {1.5e308});
  EXPECT_TRUE(is_null(stored(kSum, "X")));
  EXPECT_TRUE(is_null(stored(kAvg, "X")));
  EXPECT_TRUE(is_null(stored(kVar, "X")));
  EXPECT_EQ(value_to_double(e(), stored(kMax, "X")), 1.5e308);
  EXPECT_EQ(rd32s(stored(kCount, "X")), 7);
}

TEST_F(Statistics, StoringIntoVariablesOfATypeAndOfNone) {
  // A new variable takes the value type; COUNT and ROWS are INTEGER.
  EXPECT_EQ(value_type(stored(kMax, "D")), T_DOUBLE);
  EXPECT_EQ(value_type(stored(kMax, "N")), T_INTEGER);
  EXPECT_EQ(text_view(stored(kMax, "NAME")).substr(0, 6), "cherry");
  const ValueRef count = stored(kCount, "D");
  EXPECT_EQ(value_type(count), T_INTEGER);
  EXPECT_EQ(rd32s(count), 2);
  // An INTEGER variable takes the deviation straight from its DOUBLE result (0.75 -> 0), a
  // DOUBLE variable the INTEGER average converted.
  var_declare(e(), "R", T_INTEGER);
  // Passing true keeps the variable declared above; otherwise stored() would clear it and its type
  // would not be tested.
  const ValueRef deviation = stored(kStd, "D", true);
  EXPECT_EQ(value_type(deviation), T_INTEGER);
  EXPECT_EQ(rd32s(deviation), 0);
  var_clear(e(), "R");
  var_declare(e(), "R", T_DOUBLE);
  // The average 1.5 is rounded to the INTEGER 2 before it is converted, so the DOUBLE variable
  // gets 2.0 and not 1.5.
  EXPECT_EQ(value_to_double(e(), stored(kAvg, "N", true)), 2.0);
  // A TEXT variable takes the display text; an INTEGER variable, which cannot take a DATE,
  // gives way to the DATE.
  var_clear(e(), "R");
  var_declare(e(), "R", T_TEXT);
  EXPECT_EQ(text_view(stored(kMin, "DAY", true)), "07/04/88");
  var_clear(e(), "R");
  var_declare(e(), "R", T_INTEGER);
  const ValueRef day = stored(kMin, "DAY", true);
  EXPECT_EQ(value_type(day), T_DATE);
  // The day number itself would fit an INTEGER; it is the type that decides, and the variable
  // becomes a DATE.
  EXPECT_EQ(rd32s(day), 2186892);
}

TEST_F(Statistics, RowsOfAViewAreNotAvailable) {
  ASSERT_EQ(define_view(e(), "V", {"N", "D"}, {"T"}, std::nullopt), 0) << e().vm.pending_error;
  EXPECT_EQ(run(ops(0x48, "", "V")), std::vector<std::string>{kGap + "Rows =     " + right(" N/A ", 10)});
  StatisticsOperands o = ops(kRows, "N", "V");
  o.result_variable = name("R");
  run(o);
  // The printed line says N/A, but a variable needs a number and receives -1.
  EXPECT_EQ(rd32s(var_find(e(), "R")), -1);
  // A view's rows are read like a table's.
  const std::vector<std::string> out = run(ops(kSum, "N", "V"));
  EXPECT_EQ(out, std::vector<std::string>{"N        Sum =      " + right("3", 10)});
}

TEST_F(Statistics, AnInterruptionEndsThePassWithTheResultsSoFar) {
  // With the three rows of SetUp the table has 303 rows. The first 100 hold one null N, the third
  // row, so Count stops at 2 + 97 = 99.
  for (int i = 0; i < 300; ++i) add_row(t, {1});
  keys("[Ahead]x[ESC]");
  const std::vector<std::string> out = run(ops(kCount, "N"));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "N        Count =    " + right("99", 10)) << "stopped at the first poll, after 100 rows";
}

}  // namespace
}  // namespace zent::storage_test
