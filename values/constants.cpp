/*
 * Builds a store's constant values once, in its constructor, and hands out pointers to them. Each
 * pointer addresses a payload whose type word lies in the two bytes before it. The pointers lead
 * straight into the two arenas, so neither may be resized once the constructor has run.
 */
#include "values/constants.h"

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"

namespace zent {

namespace {

constexpr size_t kCell = 12;  // type word and up to 10 payload bytes
// 8 typed nulls, 4 zeros and 8 single constants use all 20 cells. Another constant needs a higher
// count, since place does not check the bound.
constexpr size_t kCells = 20;

// Lays out one constant in cell `i` and returns its payload.
ValueRef place(std::vector<uint8_t>& arena, size_t i, int16_t type) {
  uint8_t* cell = arena.data() + i * kCell;
  wr16(cell, uint16_t(type));
  return cell + 2;
}

}  // namespace

void write_null_payload(int16_t type, uint8_t* payload) {
  const size_t w = fixed_width(type);
  // A type narrower than four bytes has no room for the marker, so its payload is left as it was.
  if (w < 4) return;
  // In an 8-byte type the marker fills the first four bytes and the rest stay zero.
  std::memset(payload, 0, w);
  wr32(payload, kNullMarker);
}

ValueStore::ValueStore() : constants(kCells * kCell, 0) {
  buckets.fill(-1);
  size_t cell = 0;
  for (int16_t t = T_INTEGER; t <= T_NOTE; ++t) {
    ValueRef p = place(constants, cell++, t);
    if (is_text_type(t)) {
      wr16(p, 4);
      std::memcpy(p + 2, kNullFormChars.data(), 4);
    } else {
      write_null_payload(t, p);
    }
    nulls[size_t(t)] = p;
  }
  for (int16_t t : {T_INTEGER, T_REAL, T_CURRENCY, T_DOUBLE}) {
    zeros[size_t(t)] = place(constants, cell++, t);  // all-zero bytes are 0 in each type
  }
  generic_null = place(constants, cell++, T_DATE);
  write_null_payload(T_DATE, generic_null);
  true_value = place(constants, cell++, T_BOOL);
  wr16(true_value, 1);
  // FALSE needs no write because the arena starts zeroed.
  false_value = place(constants, cell++, T_BOOL);
  pi = place(constants, cell++, T_DOUBLE);
  wrf64(pi, 3.141592653589793);
  qxcode = place(constants, cell++, T_INTEGER);
  wr32(qxcode, 1);
  date_now = place(constants, cell++, T_DATE);
  time_now = place(constants, cell++, T_TIME);
  error_value = place(constants, cell++, T_INTEGER);
  small_integers.assign(256 * 6, 0);
  for (size_t i = 0; i < 256; ++i) {
    wr16(small_integers.data() + i * 6, T_INTEGER);
    wr32(small_integers.data() + i * 6 + 2, uint32_t(i));
  }
}

ValueRef small_integer(Engine& e, uint8_t v) { return e.values.small_integers.data() + size_t(v) * 6 + 2; }

ValueRef null_of(Engine& e, int16_t type) {
  if (!is_data_type(type)) fatal_error(e, kFatalInvalidType);
  return e.values.nulls[size_t(type)];
}

ValueRef zero_of(Engine& e, int16_t type) {
  if (!is_data_type(type)) return nullptr;
  return e.values.zeros[size_t(type)];
}

ValueRef generic_null(Engine& e) { return e.values.generic_null; }

ValueRef bool_value(Engine& e, bool b) { return b ? e.values.true_value : e.values.false_value; }

ValueRef null_as_zero_value(Engine& e, ValueRef v) {
  // The generic null has type DATE, so it stays null even with the setting on.
  if (!v || !e.values.null_as_zero || !is_numeric_type(value_type(v)) || !is_null(v)) return v;
  return e.values.zeros[size_t(value_type(v))];
}

}  // namespace zent
