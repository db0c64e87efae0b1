// The function table and the machinery every function shares.
#include "expr/functions/functions.h"

#include <cmath>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/functions/functions_internal.h"
#include "expr/operators/operators.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// Indexed directly by function code, so the blank entry 0 keeps ABS at 1 and IFEQ at 68. The order
// has to match the slots the register functions fill: ULC is entry 37 here and t[37] there. A name
// inserted in the middle would shift every later function onto the wrong implementation.
constexpr FunctionSpec kSpecs[kLastFunction + 1] = {
    {"", 0},
    {"ABS", 1},   {"DIM", 2},   {"EXP", 1},   {"LOG", 1},   {"LOG10", 1}, {"SQRT", 1},
    {"AVE", kCountedArgs},      {"MAX", kCountedArgs},      {"MIN", kCountedArgs},
    {"MOD", 2},   {"SIGN", 2},  {"ACOS", 1},  {"ASIN", 1},  {"ATAN", 1},  {"ATAN2", 2},
    {"COS", 1},   {"SIN", 1},   {"TAN", 1},   {"COSH", 1},  {"SINH", 1},  {"TANH", 1},
    {"AINT", 1},  {"ANINT", 1}, {"INT", 1},   {"NINT", 1},  {"FLOAT", 1}, {"CTXT", 1},
    {"ICHAR", 1}, {"CHAR", 1},  {"SFIL", 2},  {"SGET", 3},  {"SLEN", 1},  {"SLOC", 2},
    {"SMOVE", 5}, {"SPUT", 3},  {"STRIM", 1}, {"ULC", 1},   {"LUC", 1},   {"ICAP1", 1},
    {"ICAP2", 1}, {"CTR", 2},   {"LJS", 2},   {"RJS", 2},   {"RDATE", 3}, {"RTIME", 3},
    {"JDATE", 1}, {"IDAY", 1},  {"IDWK", 1},  {"TDWK", 1},  {"IMON", 1},  {"TMON", 1},
    {"IYR", 1},   {"IHR", 1},   {"IMIN", 1},  {"ISEC", 1},  {"FV1", 3},   {"FV2", 3},
    {"PV1", 3},   {"PV2", 3},   {"PMT1", 3},  {"PMT2", 3},  {"RATE1", 3}, {"RATE2", 3},
    {"RATE3", 3}, {"TERM1", 3}, {"TERM2", 3}, {"TERM3", 3}, {"IFEQ", 4},  {"IFLT", 4},
    {"IFGT", 4},
};

FunctionTable build_table() {
  // The braces set every slot to null, so a code that no register function fills is still
  // recognizable in call_function.
  FunctionTable t{};
  register_numeric_functions(t);
  register_choice_functions(t);
  register_text_functions(t);
  register_case_functions(t);
  register_datetime_functions(t);
  register_financial_functions(t);
  return t;
}

const FunctionTable& implementations() {
  // Built on the first call; C++ guarantees that this initialization runs once even when several
  // threads arrive together.
  static const FunctionTable table = build_table();  // immutable, shared by every engine
  return table;
}

}  // namespace

const FunctionSpec* function_spec(uint8_t code) {
  if (code < kFirstFunction || code > kLastFunction) return nullptr;
  return &kSpecs[code];
}

ValueRef call_function(Engine& e, uint8_t code, const std::vector<ValueRef>& args) {
  const FunctionSpec* spec = function_spec(code);
  // An out-of-range code must not index the table, so a missing spec also yields a null
  // implementation and one test covers both cases.
  const FnImpl impl = spec ? implementations()[code] : nullptr;
  if (!impl) fatal_error(e, kFatalInvalidInstruction);
  // Counted functions skip this test and handle an empty list themselves, as aggregate does with
  // its type error.
  if (spec->args != kCountedArgs && args.size() != size_t(spec->args)) fatal_error(e, kFatalInvalidInstruction);
  // This rejects absent values, not nulls: a null value is still a valid reference and goes on to
  // the implementation.
  for (ValueRef v : args)
    if (!v) fatal_error(e, kFatalInvalidInstruction);
  return impl(e, args);
}

// Testing the fraction avoids adding 0.5 first, which would round the largest double below 0.5 up
// to 1. NaN and the infinities fail both tests and come back unchanged.
double round_half_away(double x) {
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  if (fraction >= 0.5) return whole + 1;
  if (fraction <= -0.5) return whole - 1;
  return whole;
}

// ---- argument tests ------------------------------------------------------------------

bool accepts(const Engine& e, Want want, const uint8_t* v) {
  if (is_generic_null(e, v)) return true;
  const int16_t t = value_type(v);
  switch (want) {
    case Want::Number: return t == T_INTEGER || t == T_REAL || t == T_DOUBLE;
    case Want::Integer: return t == T_INTEGER;
    case Want::Text: return is_text_type(t);
    case Want::Date: return t == T_DATE;
    case Want::Time: return t == T_TIME;
    case Want::Any: return is_data_type(t);
  }
  return false;
}

void require(Engine& e, const FnArgs& args, std::initializer_list<Want> wants) {
  size_t i = 0;
  for (Want w : wants) {
    // Too few arguments count as a mismatch; arguments beyond the wanted list are not tested.
    if (i >= args.size() || !accepts(e, w, args[i])) type_error(e);
    ++i;
  }
}

bool any_null(const FnArgs& args) {
  for (ValueRef v : args)
    if (is_null(v)) return true;
  return false;
}

// ---- type tables ------------------------------------------------------------------

int16_t plus_type(int16_t l, int16_t r) { return arith_result_type(ArithOp::Add, l, r); }
int16_t minus_type(int16_t l, int16_t r) { return arith_result_type(ArithOp::Subtract, l, r); }

void pair_types(const Engine& e, const uint8_t* a, const uint8_t* b, int16_t& ta, int16_t& tb) {
  ta = value_type(a);
  tb = value_type(b);
  // Both flags are taken before either type is overwritten. A generic null beside a DATE gives
  // DATE for both, so the type tables never see the generic null's own type.
  const bool ga = is_generic_null(e, a), gb = is_generic_null(e, b);
  if (ga && gb) ta = tb = T_INTEGER;
  else if (ga) ta = tb;
  else if (gb) tb = ta;
}

// ---- results ----------------------------------------------------------------------

void release_args(Engine& e, const FnArgs& args) {
  // Arguments were pushed in order, so the last is the newest. The test precedes the decrement,
  // which keeps the unsigned index valid and makes an empty list a no-op.
  for (size_t i = args.size(); i-- > 0;) temp_release(e, args[i]);
}

ValueRef result_null(Engine& e, const FnArgs& args, int16_t type) {
  release_args(e, args);
  return null_of(e, type);
}

ValueRef result_domain(Engine& e, const FnArgs& args, int16_t type) {
  release_args(e, args);
  // A type without a zero falls through to its null.
  if (e.values.null_as_zero)
    if (ValueRef z = zero_of(e, type)) return z;
  return null_of(e, type);
}

ValueRef result_integer(Engine& e, const FnArgs& args, int64_t v) {
  // Tested in 64 bits, before the narrowing cast: 999999999 passes, 1000000000 becomes null.
  if (v <= -int64_t(kIntegerLimit) || v >= int64_t(kIntegerLimit)) return result_null(e, args, T_INTEGER);
  return result_fixed32(e, args, T_INTEGER, int32_t(v));
}

// No range test here, so callers must pass a payload already valid for the type, as RTIME does
// after its modulo.
ValueRef result_fixed32(Engine& e, const FnArgs& args, int16_t type, int32_t v) {
  release_args(e, args);
  uint8_t b[4];
  wr32(b, uint32_t(v));
  return temp_new(e, type, b, 0);
}

ValueRef result_double(Engine& e, const FnArgs& args, double v) {
  // This test comes before the release because result_null releases the arguments itself; the
  // other order would release them twice.
  if (!std::isfinite(v)) return result_null(e, args, T_DOUBLE);
  release_args(e, args);
  return make_double(e, v == 0 ? 0.0 : v);  // no negative zero
}

ValueRef result_real(Engine& e, const FnArgs& args, double v) {
  release_args(e, args);
  uint8_t b[4];
  double_to_real(v, b);  // NaN and out of range give the null REAL
  return temp_new(e, T_REAL, b, 0);
}

ValueRef result_currency(Engine& e, const FnArgs& args, double v) {
  release_args(e, args);
  uint8_t b[8];
  double_to_currency(v, e.values.currency_places, b);  // NaN and out of range give null
  return temp_new(e, T_CURRENCY, b, 0);
}

ValueRef result_text(Engine& e, const FnArgs& args, std::string s) {
  // The string is owned by this call, so it outlives the release of the arguments its characters
  // may have come from.
  if (s.size() > kTextLimit) s.resize(kTextLimit);
  release_args(e, args);
  return make_text(e, s);
}

ValueRef result_copy(Engine& e, const FnArgs& args, size_t i) {
  if (is_generic_null(e, args[i])) {
    release_args(e, args);
    return generic_null(e);
  }
  // The copy is taken before the release: the released space is then reused.
  const TempCopy keep(args[i]);
  release_args(e, args);
  return keep.materialize(e);
}

// ---- helpers ------------------------------------------------------------------------

double number_of(const Engine& e, const uint8_t* v) { return value_to_double(e, v); }

std::string_view chars_of(const uint8_t* v) { return text_view(v); }

// The result views the same storage as the input and is valid only as long as that is; a text of
// blanks only becomes empty.
std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Callers must check the return value before using out: a domain failure leaves it unwritten, and
// an overflow leaves a non-finite value in it. For example, -8 to the power 1/3 fails because the
// exponent is not whole, while -8 to the power 3 gives -512.
bool checked_power(double base, double exponent, double& out) {
  if (base == 0 && exponent <= 0) return false;
  if (base < 0 && exponent != std::trunc(exponent)) return false;
  out = std::pow(base, exponent);
  return std::isfinite(out);
}

}  // namespace zent
