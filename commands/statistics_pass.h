// The accumulators of one statistics pass over the values of a column or an expression:
// the count, the least and greatest value, the sums and the spread.
//
// Sums of floating values are compensated (Neumaier) and the spread is kept by Welford's
// running mean and sum of squared deviations, so offset data such as 1e9 + small values
// keep their variance to the last digits; INTEGER, DATE, TIME and CURRENCY values are
// also summed exactly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "values/value.h"

namespace zent {

struct StatisticsPass {
  // `type` is the values' type (1..8); `width` the bytes of a TEXT value (its column's
  // width); `currency_places` the decimals of CURRENCY amounts.
  StatisticsPass(int16_t type, size_t width, int currency_places);

  // One non-null value: its payload (TEXT: `width` bytes).
  void add(const uint8_t* payload);

  int16_t type;
  int16_t kept_type;  // the type the least and greatest values are kept in (DOUBLE for numbers but CURRENCY)
  size_t width;       // bytes of a kept value
  int places;

  int32_t count = 0;
  std::vector<uint8_t> least, greatest;
  double sum = 0, carry = 0;  // the compensated sum: sum + carry
  __int128 exact = 0;         // INTEGER, DATE and TIME values, CURRENCY units
  // Welford: the running mean and the sum of squared deviations, each with its low part.
  double mean = 0, mean_low = 0, squares = 0, squares_low = 0;

  double total() const { return sum + carry; }
  // Population variance: 0 for one value; NaN when a sum overflowed.
  double variance() const;
};

// a / b rounded half away from zero (b > 0).
__int128 divide_rounded(__int128 a, int64_t b);

}  // namespace zent
