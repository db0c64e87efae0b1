// The operators of compiled expressions: the result-type tables, null propagation,
// the INTEGER, DATE and TIME ranges, CURRENCY arithmetic, text joining, negation and
// the two conversions of text constants.
//
// Every operator releases its operands when they are the newest temporaries (the right
// one first) before it builds its result, so a chain of operations reuses the same
// space. Results are new temporaries or constant nulls. A pair of operand types the
// tables refuse sets message 2179 and aborts the invocation (kind 1). Arithmetic
// failures (overflow, division by zero, domain errors, non-finite results) are not
// errors: they give the null of the result type.
//
// The generic null (the fixed null of the null-pushing instruction, empty texts and
// user functions without a result) passes every type test: it stands for a null of
// the other operand's type, or of the first type that the operator pairs with it.
#pragma once
#include <cstdint>

#include "values/value.h"

namespace zent {

struct Engine;

enum class ArithOp : uint8_t { Add, Subtract, Multiply, Divide, Power, Percent };

// Range of INTEGER results, DATE results (day numbers) and TIME results before their
// reduction modulo 86400.
constexpr int64_t kIntegerMax = 999'999'999;
constexpr int64_t kDateMin = 1;
constexpr int64_t kDateMax = 5'113'029;
constexpr int64_t kTimeMax = 999'999'999;
constexpr int64_t kSecondsPerDay = 86'400;
// Longest text a join builds.
constexpr size_t kMaxJoinedText = 4100;

// The result type the tables give for a pair of data types, 0 for a type error. For a
// product whose table entry is INTEGER the answer is INTEGER; the product itself is a
// DOUBLE when its magnitude reaches 1,000,000,000.
int16_t arith_result_type(ArithOp op, int16_t left, int16_t right);

// True for the engine's generic null constant.
bool is_generic_null(const Engine& e, const uint8_t* v);

// left op right. `int_widen`: an INTEGER sum or difference outside the INTEGER range
// gives the DOUBLE of the exact value instead of null (commands that total integers).
// TEXT + TEXT (and NOTE) joins without a blank.
ValueRef arith(Engine& e, ArithOp op, ValueRef left, ValueRef right, bool int_widen = false);

// Text join: `blank` puts one blank between the texts (the & operator). Both operands
// must be TEXT or NOTE. A null counts as empty, a right text of blanks only as empty;
// two empty texts give the null TEXT; a left text of 4100 or more characters is the
// result unchanged, otherwise the result is cut at 4100 characters.
ValueRef join_texts(Engine& e, ValueRef left, ValueRef right, bool blank);

// Negation of INTEGER, REAL, CURRENCY and DOUBLE; a null stays the null of its type.
ValueRef negate_value(Engine& e, ValueRef v);

// A TEXT converted to the expected type of the running evaluation level (no expected
// type: as convert_by_standard_order). Other values are returned unchanged.
ValueRef convert_to_expected(Engine& e, ValueRef v);
// A TEXT converted to the first of INTEGER, DOUBLE, CURRENCY, DATE, TIME that reads
// it whole, else left TEXT; the null text gives the generic null.
ValueRef convert_by_standard_order(Engine& e, ValueRef v);

// Message 2179 and an abort of kind 1.
[[noreturn]] void type_error(Engine& e);

}  // namespace zent
