// AVE, MAX and MIN over a common type, and the choices IFEQ, IFLT and IFGT.
#include <cmath>

#include "core/ascii.h"
#include "engine/engine.h"
#include "expr/functions/functions.h"
#include "expr/functions/functions_internal.h"
#include "expr/operators/operators.h"

namespace zent {

namespace {

enum class Aggregate { Ave, Max, Min };

// The common type: the first argument's type, then each further argument combined with
// it through the "-" table (DATE, TIME and type-error entries are type errors; INTEGER
// keeps it; CURRENCY and DOUBLE replace it). Generic nulls take part as nulls only;
// 0 when every argument is one.
int16_t common_type(Engine& e, const FnArgs& a) {
  int16_t common = 0;
  for (ValueRef v : a) {
    const int16_t t = value_type(v);
    if (!is_data_type(t)) type_error(e);
    if (is_generic_null(e, v)) continue;
    if (common == 0) {
      common = t;
      continue;
    }
    const int16_t entry = minus_type(common, t);
    if (entry == 0 || entry == T_DATE || entry == T_TIME) type_error(e);
    if (entry == T_CURRENCY || entry == T_DOUBLE) common = entry;
  }
  return common;
}

template <Aggregate K>
ValueRef aggregate(Engine& e, const FnArgs& a) {
  if (a.empty()) type_error(e);
  const int16_t common = common_type(e, a);
  if (common == 0) return result_copy(e, a, 0);  // the generic null
  if (any_null(a)) return result_null(e, a, common);
  const size_t n = a.size();
  // The arguments are visited from the last to the first.
  if (common == T_CURRENCY || common == T_DOUBLE) {
    double acc = number_of(e, a[n - 1]);
    for (size_t i = n - 1; i-- > 0;) {
      const double x = number_of(e, a[i]);
      if (K == Aggregate::Ave) acc += x;
      else if (K == Aggregate::Max ? x > acc : x < acc) acc = x;
    }
    if (K == Aggregate::Ave) acc /= double(n);
    return common == T_CURRENCY ? result_currency(e, a, acc) : result_double(e, a, acc);
  }
  if (common == T_INTEGER || common == T_DATE || common == T_TIME) {
    int32_t best = rd32s(a[n - 1]);
    double sum = best;
    for (size_t i = n - 1; i-- > 0;) {
      const int32_t x = rd32s(a[i]);
      sum += x;
      if (K == Aggregate::Max ? x > best : x < best) best = x;
    }
    if (K == Aggregate::Ave) best = int32_t(round_half_away(sum / double(n)));
    return result_fixed32(e, a, common, best);
  }
  // A single argument of any other type is returned unchanged.
  return result_copy(e, a, 0);
}

enum class Test { Eq, Lt, Gt };

// Compares two texts without their trailing blanks; a prefix is the smaller.
int order_texts(std::string_view x, std::string_view y, bool ignore_case) {
  x = without_trailing_blanks(x);
  y = without_trailing_blanks(y);
  const size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    uint8_t cx = uint8_t(x[i]), cy = uint8_t(y[i]);
    if (ignore_case) {
      cx = ascii_upper(cx);
      cy = ascii_upper(cy);
    }
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// IFEQ, IFLT, IFGT (a, b, then, else): a copy of `then` when the test of a against b
// holds, else of `else`. Both null: `then`; exactly one null: `else`.
template <Test K>
ValueRef choose(Engine& e, const FnArgs& a) {
  if (!is_data_type(value_type(a[0])) || !is_data_type(value_type(a[1]))) type_error(e);
  int16_t ta, tb;
  pair_types(e, a[0], a[1], ta, tb);
  const int16_t entry = minus_type(ta, tb);
  const bool texts = entry != T_INTEGER && entry != T_CURRENCY && entry != T_DOUBLE;
  if (texts && !(is_text_type(ta) && is_text_type(tb))) type_error(e);
  const bool na = is_null(a[0]), nb = is_null(a[1]);
  if (na || nb) return result_copy(e, a, na && nb ? 2 : 3);
  int sign;
  if (entry == T_INTEGER) {
    const int64_t d = int64_t(rd32s(a[0])) - rd32s(a[1]);
    sign = d < 0 ? -1 : d > 0 ? 1 : 0;
  } else if (!texts) {
    const double d = number_of(e, a[0]) - number_of(e, a[1]);
    sign = d < 0 ? -1 : d > 0 ? 1 : d == 0 ? 0 : 2;  // 2: not a number, no test holds
  } else {
    const bool ignore_case = K != Test::Eq || !e.values.fmt.case_sensitive;
    sign = order_texts(chars_of(a[0]), chars_of(a[1]), ignore_case);
  }
  const bool holds = K == Test::Eq ? sign == 0 : K == Test::Lt ? sign == -1 : sign == 1;
  return result_copy(e, a, holds ? 2 : 3);
}

}  // namespace

void register_choice_functions(FunctionTable& t) {
  t[7] = aggregate<Aggregate::Ave>;
  t[8] = aggregate<Aggregate::Max>;
  t[9] = aggregate<Aggregate::Min>;
  t[68] = choose<Test::Eq>;
  t[69] = choose<Test::Lt>;
  t[70] = choose<Test::Gt>;
}

}  // namespace zent
