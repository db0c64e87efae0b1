/*
 * Shows stored column values as text by running the engine's own formatter on them. A ValueDisplay
 * keeps a private engine loaded with the database's settings; column() finds the bytes of a value
 * in the row, and format() lays them out as the engine expects.
 */
#include "tools/zdb/display.h"

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "tools/zdb/row_chains.h"
#include "tools/zdb/text.h"
#include "values/formats.h"
#include "values/settings.h"
#include "values/value.h"
#include "values/value_store.h"

namespace zent::zdb {

ValueDisplay::ValueDisplay(const uint8_t* settings) : e_(std::make_unique<Engine>()) {
  // The order matters: the value system is started first, and the database's settings are then
  // loaded over it.
  e_->opts.headless = true;
  values_init(*e_, StoreSizes{});
  if (settings) settings_load(*e_, settings);
}

// Defined here because the header only declares Engine, and unique_ptr needs the complete type to
// destroy it.
ValueDisplay::~ValueDisplay() = default;

std::string ValueDisplay::format(int type, const uint8_t* payload, size_t size) {
  // A value: its type word, then the payload (TEXT and NOTE: length word, characters).
  std::vector<uint8_t> v(2 + 2 + size + 8, 0);
  wr16(v.data(), uint16_t(type));
  if (type == T_TEXT || type == T_NOTE) {
    wr16(v.data() + 2, uint16_t(size));
    std::memcpy(v.data() + 4, payload, size);
  } else {
    std::memcpy(v.data() + 2, payload, size);
  }
  // The formatter gets a pointer to the payload, just past the type word.
  return format_value(*e_, v.data() + 2);
}

std::string ValueDisplay::column(const TableLayout& l, const ColumnLayout& c, const uint8_t* row, size_t len) {
  if (size_t(c.offset) + c.width > len) return "(outside the row)";
  const uint8_t* at = row + c.offset;
  if (c.type == T_TEXT) {
    size_t n = std::min<size_t>(size_t(c.length), c.width);
    // A null is passed at full width, before blanks are trimmed, so that the marker reaches the
    // formatter whole.
    if (rd32(at) == kNullMarker) return printable(format(T_TEXT, at, c.width));
    while (n > 0 && at[n - 1] == ' ') --n;
    return printable(format(T_TEXT, at, n));
  }
  if (c.type == T_NOTE) {
    if (l.notes && notes_used_length(l, row, len) == 0) return "(damaged note)";
    // `place` counts 2-byte words from 1 at the start of the row: place 11 with length 5 means
    // bytes 20 to 24.
    const int place = rd16s(at), n = rd16s(at + 2);
    if (place < 1 || n < 0 || size_t(place - 1) * 2 + size_t(n) > len) return "(damaged note)";
    return printable(format(T_NOTE, row + size_t(place - 1) * 2, size_t(n)));
  }
  return printable(format(c.type, at, c.width));
}

std::string ValueDisplay::key_hex(KeyValue kv) {
  uint8_t b[4];
  key_bytes(kv, b);
  return hex_bytes(b, 4);
}

}  // namespace zent::zdb
