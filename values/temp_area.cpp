/*
 * Keeps intermediate values in one byte array used as a stack, each written at temp_top as a type
 * word and its payload. temp_new does the writing for the make functions and for
 * TempCopy::materialize, and records the payload address in temp_slots. Releasing lowers temp_top
 * and temp_count without touching the bytes, so a just released operand can still be read as the
 * source of the next temporary. Callers take a mark, build values, then reset to the mark to drop
 * what was built since.
 */
#include "values/temp_area.h"

#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/constants.h"

namespace zent {

ValueRef temp_new(Engine& e, int16_t type, const uint8_t* bytes, uint16_t length) {
  ValueStore& s = e.values;
  size_t payload;
  if (is_text_type(type)) {
    payload = text_payload_size(length);
  } else if (type == T_LIST) {
    // A list given as bytes carries its own count and length is ignored; three items take 2 + 3 *
    // 8 = 26 bytes.
    payload = bytes ? 2 + size_t(rd16(bytes)) * kListRefSize : 2 + size_t(length) * kListRefSize;
  } else {
    payload = fixed_width(type);
    if (payload == 0) fatal_error(e, kFatalInvalidType);
  }
  const size_t need = 2 + payload;
  // The >= leaves at least one byte unused: in a 4000-byte area an INTEGER needs 6 bytes and is
  // refused at top 3994.
  if (size_t(s.temp_top) + need >= s.temp.size() || s.temp_count >= kMaxTemps) fatal_error(e, kFatalNoTempRoom);

  uint8_t* at = s.temp.data() + s.temp_top;
  ValueRef ref = at + 2;
  if (is_text_type(type)) {
    // Characters first: they may lie where the length word goes (a released operand).
    if (bytes) std::memmove(ref + 2, bytes, length);
    else std::memset(ref + 2, 0, length);
    if (length & 1) ref[2 + length] = 0;
    wr16(ref, length);
  } else if (bytes) {
    // Fixed widths copied by size known here, so the copy is a load and a store.
    if (payload == 4) std::memmove(ref, bytes, 4);
    else if (payload == 8) std::memmove(ref, bytes, 8);
    else std::memmove(ref, bytes, payload);
  } else {
    std::memset(ref, 0, payload);
    if (type == T_LIST) wr16(ref, length);
  }
  wr16(at, uint16_t(type));
  // Payload sizes are even, pads included, so temp_top stays even: a 5-character text adds 2 + 2 +
  // 5 + 1 = 10.
  s.temp_top += uint32_t(need);
  s.temp_count += 1;
  s.temp_slots[size_t(s.temp_count)] = ref;
  return ref;
}

ValueRef make_text(Engine& e, std::string_view text) {
  if (text.empty()) return generic_null(e);
  const uint16_t n = text.size() > 0xFFFF ? 0xFFFF : uint16_t(text.size());
  return temp_new(e, T_TEXT, reinterpret_cast<const uint8_t*>(text.data()), n);
}

ValueRef make_integer(Engine& e, int32_t v) {
  uint8_t b[4];
  wr32(b, uint32_t(v));
  return temp_new(e, T_INTEGER, b, 0);
}

ValueRef make_double(Engine& e, double v) {
  uint8_t b[8];
  wrf64(b, v);
  return temp_new(e, T_DOUBLE, b, 0);
}

// Items past 65535 are dropped. The list holds the references as given, so the items must outlive
// it.
ValueRef make_list(Engine& e, const std::vector<ValueRef>& items) {
  const uint16_t n = items.size() > 0xFFFF ? 0xFFFF : uint16_t(items.size());
  ValueRef ref = temp_new(e, T_LIST, nullptr, n);
  for (size_t i = 0; i < n; ++i) list_set_item(ref, i, items[i]);
  return ref;
}

void temp_release(Engine& e, const uint8_t* ref) {
  ValueStore& s = e.values;
  if (!ref || s.temp_count <= 0 || s.temp_slots[size_t(s.temp_count)] != ref) return;
  s.temp_top = uint32_t(ref - 2 - s.temp.data());
  s.temp_count -= 1;
}

TempMark temp_mark(const Engine& e) { return TempMark{e.values.temp_top, e.values.temp_count}; }

void temp_reset(Engine& e, TempMark mark) {
  ValueStore& s = e.values;
  if (mark.top > s.temp_top || mark.count > s.temp_count || mark.count < 0) return;
  s.temp_top = mark.top;
  s.temp_count = mark.count;
}

ValueRef temp_copy(Engine& e, const uint8_t* ref) { return TempCopy(ref).materialize(e); }

bool in_temp_area(const Engine& e, const uint8_t* ref) {
  const uint8_t* base = e.values.temp.data();
  return ref && base && ref >= base + 2 && ref < base + e.values.temp.size();
}

bool temp_is_above(const Engine& e, const uint8_t* ref, TempMark mark) {
  if (!in_temp_area(e, ref)) return false;
  // The type word decides: the first value built after a mark at 20 has it at 20 and its payload
  // at 22. The upper bound rules out released temporaries.
  const size_t at = size_t(ref - 2 - e.values.temp.data());
  return at >= mark.top && at < e.values.temp_top;
}

TempCopy::TempCopy(const uint8_t* ref) : type_(value_type(ref)) {
  payload_.assign(ref, ref + payload_size(ref));
}

ValueRef TempCopy::materialize(Engine& e) const {
  if (is_text_type(type_)) {
    // temp_new writes the length word itself, so a text passes characters and count apart, while a
    // list keeps its count word in the payload.
    const uint16_t n = rd16(payload_.data());
    return temp_new(e, type_, payload_.data() + 2, n);
  }
  return temp_new(e, type_, payload_.empty() ? nullptr : payload_.data(), 0);
}

}  // namespace zent
