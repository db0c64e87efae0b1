// Assignment and declaration by the conversion table.
#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/var_internal.h"
#include "values/variables.h"

namespace zent {

namespace {

// The incoming value, copied out of whatever arena held it: the store may move or
// reuse that space (a compaction of the text heap, a freed slot) before it is written.
struct Incoming {
  int16_t type = 0;
  std::string chars;                  // TEXT and NOTE
  std::array<uint8_t, 10> cell{};     // type word and payload of a fixed type
  bool null = false;

  const uint8_t* ref() const { return cell.data() + 2; }
};

Incoming take_value(int16_t type, uint16_t length, const uint8_t* data) {
  Incoming in;
  in.type = type;
  if (is_text_type(type)) {
    if (length == 0 || !data) in.chars = std::string(kNullFormChars);  // no empty text is stored
    else in.chars.assign(reinterpret_cast<const char*>(data), length);
    in.null = in.chars.size() >= 4 && rd32(reinterpret_cast<const uint8_t*>(in.chars.data())) == kNullMarker;
  } else {
    wr16(in.cell.data(), uint16_t(type));
    if (data) std::memcpy(in.cell.data() + 2, data, fixed_width(type));
    else write_null_payload(type, in.cell.data() + 2);
    in.null = rd32(in.cell.data() + 2) == kNullMarker;
  }
  return in;
}

// The null of `type` as a variable's content.
void store_null(Engine& e, int16_t entry, int16_t type) {
  if (is_text_type(type)) {
    store_text(e, entry, type, std::string(kNullFormChars));
  } else {
    uint8_t p[8];
    write_null_payload(type, p);
    store_fixed(e, entry, type, p);
  }
}

bool refuse(Engine& e) {
  set_error(e, kMsgCannotConvert);
  return false;
}

// A null DATE may be the generic null (a null without a type): it makes any variable
// the null of its own type instead of being refused.
bool generic_null_into(int16_t from, bool null, int16_t to) { return from == T_DATE && null && to != T_DATE; }

bool assign_existing(Engine& e, int16_t entry, const Incoming& in) {
  const int16_t to = value_type(e.values.entries[size_t(entry)].ref);
  if (generic_null_into(in.type, in.null, to)) {
    store_null(e, entry, to);
    return true;
  }
  uint8_t out[8] = {};
  switch (assign_rule(in.type, to)) {
    case AssignRule::Copy:
      store_fixed(e, entry, to, in.ref());
      return true;
    case AssignRule::Conv:
      convert_numeric(e, in.ref(), to, out);
      store_fixed(e, entry, to, out);
      return true;
    case AssignRule::Text:
      store_text(e, entry, to, in.null ? std::string(kNullFormChars) : format_value(e, in.ref()));
      return true;
    case AssignRule::Store:
      store_text(e, entry, to, in.chars);
      return true;
    case AssignRule::Parse:
      if (in.null) {
        store_null(e, entry, to);
        return true;
      }
      if (!read_as(e, in.chars, to, out).accepted()) return refuse(e);
      store_fixed(e, entry, to, out);
      return true;
    case AssignRule::Error:
      break;
  }
  return refuse(e);
}

// Checks a name for assignment or declaration; false when nothing may be done.
bool writable_name(Engine& e, const VarName& n) {
  if (is_null_name(n)) {
    set_error(e, kMsgNullName);
    return false;
  }
  return !is_system_name(n) && !is_error_name(e.values, n);
}

}  // namespace

bool var_assign_entry(Engine& e, int16_t entry, const uint8_t* ref) {
  if (!ref) ref = generic_null(e);
  const int16_t t = value_type(ref);
  if (!is_data_type(t)) fatal_error(e, kFatalInvalidType);
  const bool text = is_text_type(t);
  const ValueRef cur = e.values.entries[size_t(entry)].ref;
  if (!text && cur && value_type(cur) == t) {
    // The same fixed type: the table copies the payload as it stands.
    uint8_t p[8] = {};
    std::memcpy(p, ref, fixed_width(t));
    store_fixed(e, entry, t, p);
    return true;
  }
  return assign_existing(e, entry, take_value(t, text ? text_length(ref) : 0, text ? ref + 2 : ref));
}

bool var_set(Engine& e, int16_t type, uint16_t length, const uint8_t* data, std::string_view name,
             int16_t declared) {
  VarName n = make_var_name(name);
  if (!writable_name(e, n)) return false;
  if (!is_data_type(type)) fatal_error(e, kFatalInvalidType);
  const Incoming in = take_value(type, length, data);
  if (is_data_type(declared)) var_declare(e, n.view(), declared);
  const int16_t entry = resolve_entry(e, n);
  if (entry >= 0) return assign_existing(e, entry, in);
  if (is_text_type(type)) new_text_variable(e, n, type, in.chars);
  else new_fixed_variable(e, n, type, in.ref());
  return true;
}

bool var_assign(Engine& e, std::string_view name, const uint8_t* ref) {
  if (!ref) ref = generic_null(e);
  const int16_t t = value_type(ref);
  if (is_text_type(t)) return var_set(e, t, text_length(ref), ref + 2, name, 0);
  return var_set(e, t, 0, ref, name, 0);
}

bool var_set_text(Engine& e, std::string_view name, std::string_view text) {
  const uint16_t n = text.size() > 0xFFFF ? 0xFFFF : uint16_t(text.size());
  return var_set(e, T_TEXT, n, reinterpret_cast<const uint8_t*>(text.data()), name, 0);
}

bool var_set_integer(Engine& e, std::string_view name, int32_t v) {
  uint8_t p[4];
  wr32(p, uint32_t(v));
  return var_set(e, T_INTEGER, 0, p, name, 0);
}

void var_declare(Engine& e, std::string_view name, int16_t type) {
  e.values.shape += 1;
  VarName n = make_var_name(name);
  if (!writable_name(e, n)) return;
  if (!is_data_type(type)) fatal_error(e, kFatalInvalidType);
  const int16_t entry = resolve_entry(e, n);
  if (entry < 0) {
    if (is_text_type(type)) {
      new_text_variable(e, n, type, std::string(kNullFormChars));
    } else {
      uint8_t p[8];
      write_null_payload(type, p);
      new_fixed_variable(e, n, type, p);
    }
    return;
  }
  const ValueRef cur = e.values.entries[size_t(entry)].ref;
  const int16_t from = value_type(cur);
  const bool null = is_null(cur);
  if (generic_null_into(from, null, type)) {
    store_null(e, entry, type);
    return;
  }
  uint8_t out[8] = {};
  switch (assign_rule(from, type)) {
    case AssignRule::Copy:
      return;
    case AssignRule::Store:
      wr16(cur - 2, uint16_t(type));  // TEXT and NOTE share the block layout
      return;
    case AssignRule::Conv:
      convert_numeric(e, cur, type, out);
      store_fixed(e, entry, type, out);
      return;
    case AssignRule::Text:
      store_text(e, entry, type, null ? std::string(kNullFormChars) : format_value(e, cur));
      return;
    case AssignRule::Parse:
      if (null) {
        write_null_payload(type, out);
      } else if (!read_as(e, std::string(text_view(cur)), type, out).accepted()) {
        refuse(e);
        return;
      }
      store_fixed(e, entry, type, out);
      return;
    case AssignRule::Error:
      refuse(e);
      return;
  }
}

}  // namespace zent
