// CURRENCY arithmetic on payloads: four signed 16-bit base-10000 groups, least
// significant first, every non-zero group carrying the sign of the amount.
#pragma once
#include <cstdint>

namespace zent {

// Sum of two CURRENCY payloads, group by group with decimal carries; the result's
// groups are normalised to one sign. False, with the null CURRENCY in `out8`, when the
// sum needs more than 16 digits. Groups outside -9999..9999 (payloads from a file) are
// taken at their stated weight. Neither operand may be null (callers test first).
bool currency_add(const uint8_t* a8, const uint8_t* b8, uint8_t* out8);

// Every group negated. The operand must not be null (its groups would lose the marker).
void currency_negate(const uint8_t* a8, uint8_t* out8);

}  // namespace zent
