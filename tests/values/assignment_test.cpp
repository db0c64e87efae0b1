// Assignment and declaration through the conversion table.
#include "values_fixture.h"

namespace zent::testing {
namespace {

// Checks how a value is converted when it is assigned to a variable or when an existing variable
// is declared with another type. Two tables hold the cases; their loops rebuild variable V for
// each row, run var_assign or var_declare, then look V up again and compare it with a freshly made
// expected value. Refusals are told from successes by e.vm.pending_error, which has to be zeroed
// before the call under test. Rows end with a heap check and a reset of the temporary area, so one
// row's leftovers do not reach the next.
class AssignmentTest : public ValuesTest {};

// Marks rows that must fail with error 2178 and leave the variable as it was.
constexpr const char* kRefused = "<2178>";
constexpr const char* kShown = "<shown>";  // the value's own display text

// One assignment: a variable of var_type holding `initial` receives `value` of value_type. Both
// literals are turned into values by make().
struct AssignCase {
  int16_t var_type;
  const char* initial;
  int16_t value_type;
  const char* value;
  const char* expect;  // a literal of var_type, "null", kRefused or kShown
};

// Rows cover every rule of the table, the limits of the conversions and nulls.
const AssignCase kAssignCases[] = {
    {T_INTEGER, "5", T_TEXT, "12", "12"},
    {T_INTEGER, "5", T_TEXT, " 12 ", "12"},
    {T_INTEGER, "5", T_TEXT, "abc", kRefused},
    {T_INTEGER, "5", T_TEXT, "12.5", kRefused},  // read by the variable's own reader
    {T_INTEGER, "5", T_TEXT, "\xFF\xFF\xFF\x7F", "null"},
    {T_INTEGER, "5", T_NOTE, "7", "7"},
    {T_INTEGER, "5", T_DATE, "07/04/88", kRefused},
    {T_INTEGER, "5", T_TIME, "10:30", kRefused},
    {T_INTEGER, "5", T_DOUBLE, "1e9", "null"},
    {T_INTEGER, "5", T_DOUBLE, "-1e9", "null"},
    {T_INTEGER, "5", T_DOUBLE, "999999999.9", "999999999"},
    {T_INTEGER, "5", T_DOUBLE, "-999999999.9", "-999999999"},
    {T_INTEGER, "5", T_DOUBLE, "-2.7", "-2"},
    {T_INTEGER, "5", T_DOUBLE, "null", "null"},
    {T_INTEGER, "5", T_REAL, "3.5", "3"},
    {T_INTEGER, "5", T_CURRENCY, "-12.99", "-12"},
    {T_INTEGER, "5", T_CURRENCY, "999999999.99", "999999999"},
    {T_INTEGER, "5", T_CURRENCY, "1000000000", "null"},
    {T_INTEGER, "5", T_INTEGER, "-7", "-7"},
    {T_REAL, "1", T_DOUBLE, "1e38", "null"},
    {T_REAL, "1", T_DOUBLE, "9e37", "9e37"},
    {T_REAL, "1", T_INTEGER, "7", "7"},
    {T_REAL, "1", T_TEXT, "2.5", "2.5"},
    {T_REAL, "1", T_DATE, "07/04/88", kRefused},
    {T_CURRENCY, "1", T_DOUBLE, "0.125", "0.13"},
    {T_CURRENCY, "1", T_DOUBLE, "-0.125", "-0.13"},
    {T_CURRENCY, "1", T_DOUBLE, "0.124", "0.12"},
    {T_CURRENCY, "1", T_INTEGER, "3", "3.00"},
    {T_CURRENCY, "1", T_DOUBLE, "1e14", "null"},
    {T_CURRENCY, "1", T_DOUBLE, "99999999999999.98", "99999999999999.98"},
    {T_CURRENCY, "1", T_TEXT, "1.5", "1.50"},
    {T_CURRENCY, "1", T_TIME, "10:30", kRefused},
    {T_DOUBLE, "1", T_CURRENCY, "1234.56", "1234.56"},
    {T_DOUBLE, "1", T_INTEGER, "-3", "-3"},
    {T_DOUBLE, "1", T_TEXT, "abc", kRefused},
    {T_DOUBLE, "1", T_REAL, "null", "null"},
    {T_DATE, "01/01/90", T_TEXT, "07/04/88", "07/04/88"},
    {T_DATE, "01/01/90", T_INTEGER, "12", kRefused},
    {T_DATE, "01/01/90", T_TIME, "10:30", kRefused},
    {T_DATE, "01/01/90", T_DATE, "null", "null"},
    {T_TIME, "10:00", T_TEXT, "10:30", "10:30"},
    {T_TIME, "10:00", T_DATE, "07/04/88", kRefused},
    {T_TIME, "10:00", T_DOUBLE, "1", kRefused},
    {T_TEXT, "old", T_INTEGER, "42", "42"},
    {T_TEXT, "old", T_INTEGER, "null", "\xFF\xFF\xFF\x7F"},
    {T_TEXT, "old", T_DATE, "07/04/88", kShown},
    {T_TEXT, "old", T_CURRENCY, "-0.5", kShown},
    {T_TEXT, "old", T_NOTE, "a long note", "a long note"},
    {T_TEXT, "old", T_TEXT, "odd", "odd"},
    {T_NOTE, "old", T_TEXT, "hello", "hello"},
    {T_NOTE, "old", T_DOUBLE, "2.5", kShown},
};

TEST_F(AssignmentTest, ConversionTable) {
  for (const AssignCase& c : kAssignCases) {
    SCOPED_TRACE(std::string("var ") + std::to_string(c.var_type) + " <- type " + std::to_string(c.value_type) +
                 " '" + c.value + "'");
    // V must be gone before it is declared, because declaring an existing variable converts its
    // old value and may be refused.
    var_clear(e, "V");
    var_declare(e, "V", c.var_type);
    // The initial value already has the variable's type, so this assignment involves no conversion
    // between types.
    ASSERT_TRUE(var_assign(e, "V", make(c.var_type, c.initial)));
    const TempMark mark = temp_mark(e);
    e.vm.pending_error = 0;
    const ValueRef value = make(c.value_type, c.value);
    // Taken before the assignment, so that kShown rows compare the stored text with what the value
    // displayed beforehand.
    const std::string shown = value_to_text(e, value);
    const bool ok = var_assign(e, "V", value);
    const ValueRef now = var_find(e, "V");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(value_type(now), c.var_type) << "the variable keeps its type";
    // Wrapping in std::string compares characters; comparing the two const char pointers would
    // compare addresses.
    if (c.expect == std::string(kRefused)) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(e.vm.pending_error, 2178);
      EXPECT_TRUE(same_value(now, make(c.var_type, c.initial))) << "old value kept";
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(e.vm.pending_error, 0);
      const std::string expect = c.expect == std::string(kShown) ? shown : c.expect;
      // The expected literal is made in the variable's own type, so the comparison is between
      // values, not between display texts.
      EXPECT_TRUE(same_value(now, make(c.var_type, expect))) << "got " << value_to_text(e, now);
    }
    EXPECT_EQ(heap_check(e), "");
    temp_reset(e, mark);
  }
}

TEST_F(AssignmentTest, NewVariableTakesTheValueType) {
  ASSERT_TRUE(var_assign(e, "N", make(T_CURRENCY, "2.50")));
  EXPECT_EQ(value_type(var_find(e, "N")), T_CURRENCY);
  ASSERT_TRUE(var_assign(e, "S", make(T_TEXT, "abc")));
  EXPECT_EQ(text_of("S"), "abc");
  // An empty text is not stored: it becomes the TEXT null form.
  ASSERT_TRUE(var_set_text(e, "EMPTY", ""));
  const ValueRef v = var_find(e, "EMPTY");
  EXPECT_EQ(value_type(v), T_TEXT);
  EXPECT_TRUE(is_null(v));
  // The TEXT null is itself four bytes long, FF FF FF 7F as in the table above, so a null text has
  // length 4 and not 0.
  EXPECT_EQ(text_length(v), 4);
}

// The loop relies on the type codes from T_INTEGER to T_NOTE being consecutive.
TEST_F(AssignmentTest, GenericNullMakesAnyVariableNullOfItsType) {
  for (int16_t t = T_INTEGER; t <= T_NOTE; ++t) {
    var_clear(e, "G");
    var_declare(e, "G", t);
    // A real value goes in first, so the null found afterwards must come from the assignment. DATE
    // and TIME need literals in their own form; "1" does for the others.
    ASSERT_TRUE(var_assign(e, "G", make(t, t == T_DATE ? "07/04/88" : t == T_TIME ? "10:30" : "1")));
    e.vm.pending_error = 0;
    EXPECT_TRUE(var_assign(e, "G", generic_null(e))) << t;
    EXPECT_EQ(e.vm.pending_error, 0);
    EXPECT_TRUE(is_null(var_find(e, "G"))) << t;
    EXPECT_EQ(value_type(var_find(e, "G")), t);
  }
}

TEST_F(AssignmentTest, NamesThatCannotBeAssigned) {
  e.vm.pending_error = 0;
  // The name here is the four-byte TEXT null, which is reported as error 2177.
  EXPECT_FALSE(var_assign(e, "\xFF\xFF\xFF\x7F", make(T_INTEGER, "1")));
  EXPECT_EQ(e.vm.pending_error, 2177);
  e.vm.pending_error = 0;
  EXPECT_FALSE(var_assign(e, "#PI", make(T_INTEGER, "1")));
  // Names starting with # are turned down through the return value alone; the error stays 0,
  // unlike the null name above.
  EXPECT_FALSE(var_assign(e, "#date", make(T_INTEGER, "1")));
  EXPECT_EQ(e.vm.pending_error, 0);
  EXPECT_DOUBLE_EQ(rdf64(var_find(e, "#PI")), 3.141592653589793);
  // A truth value cannot be stored in a variable: this ends in a fatal stop, not in a refusal the
  // caller can handle.
  expect_fatal(1, [&] { var_assign(e, "B", bool_value(e, true)); });
}

TEST_F(AssignmentTest, DeclaredTypeConvertsBeforeAssigning) {
  const std::string text = "12";
  // The text is passed as raw bytes with its length, 2. The last argument asks for DOUBLE, so the
  // variable ends up with 12.0 and not with the text.
  ASSERT_TRUE(var_set(e, T_TEXT, 2, reinterpret_cast<const uint8_t*>(text.data()), "D", T_DOUBLE));
  EXPECT_EQ(value_type(var_find(e, "D")), T_DOUBLE);
  EXPECT_DOUBLE_EQ(rdf64(var_find(e, "D")), 12.0);
}

// One declaration: a variable of type `from` holding `value` is declared again as `to`.
struct DeclareCase {
  int16_t from;
  const char* value;
  int16_t to;
  const char* expect;  // literal of `to`, "null" or kRefused (unchanged)
};

// A null converts even where a value would not: DATE 07/04/88 to INTEGER is refused, but a null
// DATE becomes a null INTEGER.
const DeclareCase kDeclareCases[] = {
    {T_INTEGER, "12", T_TEXT, "12"},
    {T_INTEGER, "12", T_DOUBLE, "12"},
    {T_INTEGER, "null", T_CURRENCY, "null"},
    {T_TEXT, "12", T_INTEGER, "12"},
    {T_TEXT, "abc", T_INTEGER, kRefused},
    {T_TEXT, "\xFF\xFF\xFF\x7F", T_DATE, "null"},
    {T_TEXT, "abc", T_NOTE, "abc"},
    {T_NOTE, "10:30", T_TIME, "10:30"},
    {T_DOUBLE, "2.5", T_CURRENCY, "2.50"},
    {T_DOUBLE, "1e10", T_INTEGER, "null"},
    {T_DATE, "07/04/88", T_INTEGER, kRefused},
    {T_DATE, "null", T_INTEGER, "null"},
    {T_TIME, "10:30", T_DOUBLE, kRefused},
    {T_CURRENCY, "3.75", T_REAL, "3.75"},
};

TEST_F(AssignmentTest, DeclarationConvertsExistingVariables) {
  for (const DeclareCase& c : kDeclareCases) {
    SCOPED_TRACE(std::to_string(c.from) + " '" + c.value + "' -> " + std::to_string(c.to));
    var_clear(e, "V");
    ASSERT_TRUE(var_assign(e, "V", make(c.from, c.value)));
    // Measured after the old value is stored and before the declaration, so a later rise can only
    // come from the conversion.
    const uint32_t heap_free = heap_free_bytes(e);
    const TempMark mark = temp_mark(e);
    e.vm.pending_error = 0;
    // The outcome is read from pending_error and the variable itself; no return value is looked
    // at.
    var_declare(e, "V", c.to);
    const ValueRef now = var_find(e, "V");
    if (c.expect == std::string(kRefused)) {
      EXPECT_EQ(e.vm.pending_error, 2178);
      EXPECT_TRUE(same_value(now, make(c.from, c.value)));
    } else {
      EXPECT_EQ(e.vm.pending_error, 0);
      EXPECT_TRUE(same_value(now, make(c.to, c.expect))) << value_to_text(e, now);
    }
    // Leaving a text type must give the text's heap block back. TEXT to NOTE is left out because
    // the result is still text, and refused rows because the old text stays.
    if (is_text_type(c.from) && !is_text_type(c.to) && c.expect != std::string(kRefused)) {
      EXPECT_GT(heap_free_bytes(e), heap_free) << "the text block was freed";
    }
    EXPECT_EQ(heap_check(e), "");
    temp_reset(e, mark);
  }
}

TEST_F(AssignmentTest, DeclarationOfNewVariablesGivesTypedNull) {
  for (int16_t t = T_INTEGER; t <= T_NOTE; ++t) {
    // Each type gets a name of its own; reusing one would test conversion of an existing variable
    // instead of creation.
    const std::string name = "N" + std::to_string(t);
    var_declare(e, name, t);
    EXPECT_TRUE(same_value(var_find(e, name), null_of(e, t))) << t;
  }
  // 9 is not a type a variable can be declared with, and that is fatal where an impossible
  // conversion is only refused.
  expect_fatal(1, [&] { var_declare(e, "X", 9); });
}

}  // namespace
}  // namespace zent::testing
