#include "expr/operators/operators_currency.h"

#include "platform/bytes.h"
#include "values/constants.h"
#include "values/value.h"

namespace zent {

namespace {

constexpr int32_t kBase = 10000;

// Groups 0..3 plus an overflow group 4: every group is brought to the sign of the
// whole amount (the sign of the most significant non-zero group) by borrowing from
// the next group up. Returns false when group 4 is left non-zero (more than 16 digits).
bool normalise(int32_t g[5]) {
  // First bring every group into -9999..9999, carrying the excess upward.
  for (int i = 0; i < 4; ++i) {
    const int32_t carry = g[i] / kBase;
    g[i] -= carry * kBase;
    g[i + 1] += carry;
  }
  int sign = 0;
  for (int i = 4; i >= 0 && sign == 0; --i) sign = g[i] > 0 ? 1 : g[i] < 0 ? -1 : 0;
  if (sign == 0) return true;
  for (int i = 0; i < 4; ++i) {
    if (sign > 0 && g[i] < 0) {
      g[i] += kBase;
      g[i + 1] -= 1;
    } else if (sign < 0 && g[i] > 0) {
      g[i] -= kBase;
      g[i + 1] += 1;
    }
  }
  return g[4] == 0;
}

}  // namespace

bool currency_add(const uint8_t* a8, const uint8_t* b8, uint8_t* out8) {
  int32_t g[5] = {0, 0, 0, 0, 0};
  int32_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t t = int32_t(rd16s(a8 + 2 * i)) + int32_t(rd16s(b8 + 2 * i)) + carry;
    carry = t / kBase;
    g[i] = t - carry * kBase;
  }
  g[4] = carry;
  if (!normalise(g)) {
    write_null_payload(T_CURRENCY, out8);
    return false;
  }
  for (int i = 0; i < 4; ++i) wr16(out8 + 2 * i, uint16_t(int16_t(g[i])));
  return true;
}

void currency_negate(const uint8_t* a8, uint8_t* out8) {
  for (int i = 0; i < 4; ++i) wr16(out8 + 2 * i, uint16_t(int16_t(-int32_t(rd16s(a8 + 2 * i)))));
}

}  // namespace zent
