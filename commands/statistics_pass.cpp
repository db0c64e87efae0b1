/*
 * Gathers everything the statistics need in a single pass, without keeping the values. The
 * constructor fixes how extremes are stored, add() takes the non-null values one by one, and
 * total(), variance() and the exact sum are read afterwards. Integral types feed both an exact
 * 128-bit sum and the floating accumulators.
 */
#include "commands/statistics_pass.h"

#include <cmath>
#include <cstring>

#include "platform/bytes.h"
#include "selection/sort_compare.h"
#include "values/conversions.h"

namespace zent {

StatisticsPass::StatisticsPass(int16_t t, size_t w, int currency_places)
    : type(t), kept_type(t), width(w), places(currency_places) {
  // add() copies `width` bytes into the extremes, so the width must match kept_type: an INTEGER of
  // 4 bytes is kept as a DOUBLE of 8.
  switch (t) {
    case T_INTEGER:
    case T_REAL:
    case T_DOUBLE:
      kept_type = T_DOUBLE;
      width = 8;
      break;
    case T_CURRENCY: width = 8; break;
    case T_DATE:
    case T_TIME: width = 4; break;
    default: break;
  }
  least.assign(width, 0);
  greatest.assign(width, 0);
}

void StatisticsPass::add(const uint8_t* payload) {
  if (type == T_NOTE) {
    ++count;
    return;
  }
  double x = 0;
  uint8_t kept[8];
  const uint8_t* value = payload;
  switch (type) {
    case T_INTEGER:
      exact += rd32s(payload);
      x = double(rd32s(payload));
      break;
    case T_REAL: {
      float f;
      std::memcpy(&f, payload, 4);
      x = double(f);
      break;
    }
    case T_DOUBLE: std::memcpy(&x, payload, 8); break;
    case T_CURRENCY:
      exact += currency_units(payload);
      x = currency_to_double(payload, places);
      break;
    case T_DATE:
    case T_TIME:
      exact += rd32s(payload);
      x = double(rd32s(payload));
      break;
    default: break;
  }
  if (kept_type == T_DOUBLE) {
    std::memcpy(kept, &x, 8);
    value = kept;
  }
  ++count;
  // The first value becomes both extremes, since the zero bytes set at construction are no real
  // value.
  if (count == 1) {
    std::memcpy(least.data(), value, width);
    std::memcpy(greatest.data(), value, width);
  } else if (value_compare(kept_type, value, least.data(), width) < 0) {
    std::memcpy(least.data(), value, width);
  } else if (value_compare(kept_type, value, greatest.data(), width) > 0) {
    std::memcpy(greatest.data(), value, width);
  }
  // Text has no number to sum; its count and extremes are done by now.
  if (type == T_TEXT || type == T_NOTE) return;
  // Neumaier's compensated sum.
  const double t = sum + x;
  // The part of the smaller term lost by the addition goes to carry: 1e16 + 1 leaves sum at 1e16
  // and carry at 1, so adding -1e16 gives a total of 1.
  if (std::fabs(sum) >= std::fabs(x)) carry += (sum - t) + x;
  else carry += (x - t) + sum;
  sum = t;
  // Welford, with the running mean held as a pair (mean + mean_low) so that its rounding
  // does not swamp the deviations of values far from zero.
  const double delta = (x - mean) - mean_low;
  const double step = delta / double(count);
  const double moved = mean + step;
  mean_low += (mean - moved) + step;
  mean = moved + mean_low;
  mean_low -= mean - moved;
  // The deviation from the old mean times that from the new one. For 2 then 4 the mean moves from
  // 2 to 3 and the term is 2 * 1 = 2, a variance of 2 / 2 = 1.
  const double term = delta * ((x - mean) - mean_low);
  const double grown = squares + term;
  if (std::fabs(squares) >= std::fabs(term)) squares_low += (squares - grown) + term;
  else squares_low += (term - grown) + squares;
  squares = grown;
}

double StatisticsPass::variance() const {
  if (!std::isfinite(sum) || !std::isfinite(squares) || !std::isfinite(squares_low)) return std::nan("");
  if (count <= 1) return 0;
  // fabs keeps a tiny negative rounding remainder from turning the square root into NaN.
  return std::fabs((squares + squares_low) / double(count));
}

__int128 divide_rounded(__int128 a, int64_t b) {
  // Works on the magnitude so that halves round alike on both sides: -7 / 2 becomes (14 + 2) / 4 =
  // 4, then -4.
  const bool negative = a < 0;
  const __int128 m = negative ? -a : a;
  const __int128 q = (2 * m + b) / (2 * __int128(b));
  return negative ? -q : q;
}

}  // namespace zent
