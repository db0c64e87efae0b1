// The SET instruction: one setting chosen by the operand byte, its value from the stack.
#include "commands/settings_set.h"

#include <cmath>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "security/passwords.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/settings.h"

namespace zent {

namespace {

constexpr size_t kNullTextMax = 4;

bool db_is_open(const Engine& e) { return e.storage.open; }
// Whether the USER may change the open database's settings; without a database there is
// nothing to protect.
bool db_owner_rights(const Engine& e) { return !e.storage.open || owner_rights(e); }

// A changed stored setting is written back at the next save when the user has the
// owner's rights. Opening a database forgets the marks, so marks made while none is open
// do no harm (and need no open-database test).
void record_stored(Engine& e, uint32_t bit) {
  if (db_owner_rights(e)) e.values.settings.changed |= bit;
}

// The characters of an operand: a null gives none.
std::string text_of(Engine& e, const uint8_t* v) {
  if (!v || is_null(v)) return {};
  if (is_text_type(value_type(v))) return std::string(text_view(v));
  if (!is_data_type(value_type(v))) return {};
  return value_to_text(e, v);
}

// An operand as an integer: INTEGER, a number that fits, or a text that reads as one.
bool integer_of(Engine& e, const uint8_t* v, int32_t& out) {
  if (!v || is_null(v)) return false;
  const int16_t t = value_type(v);
  if (is_text_type(t)) return read_integer(e, text_view(v), out).accepted();
  if (!is_numeric_type(t)) return false;
  uint8_t p[8];
  convert_numeric(e, v, T_INTEGER, p);
  if (rd32(p) == kNullMarker) return false;
  out = rd32s(p);
  return true;
}

// The TOLERANCE operand read as a REAL; false when it is no number (other types count
// as -1, which is refused as well).
bool tolerance_of(Engine& e, const uint8_t* v, float& out) {
  if (!v) return false;
  const int16_t t = value_type(v);
  double x = -1;
  if (is_text_type(t)) {
    if (is_null(v) || !read_float(e, text_view(v), true, x).accepted()) return false;
  } else if (is_numeric_type(t)) {
    uint8_t p[8];
    convert_numeric(e, v, T_REAL, p);
    if (rd32(p) == kNullMarker) return false;
    x = rdf32(p);
  }
  if (!std::isfinite(x) || x < 0) return false;
  out = float(x);
  return true;
}

// Group 1: the separator characters. False when refused.
bool set_character(Engine& e, int item, const uint8_t* v) {
  const std::string s = text_of(e, v);
  const uint8_t c = s.empty() ? 0 : uint8_t(s[0]);
  FormatSettings& f = e.values.fmt;
  switch (item) {
    case 1: f.blank = c; record_stored(e, kStoredBlank); return true;
    case 2:
      if (c == uint8_t(decimal_char(f.punctuation))) {
        set_error(e, kMsgDelimitIsDecimal);
        return false;
      }
      f.delimit = c;
      record_stored(e, kStoredDelimit);
      return true;
    case 3: f.plus = c; record_stored(e, kStoredPlus); return true;
    case 4: f.quotes = c; record_stored(e, kStoredQuotes); return true;
    case 5: f.semi = c; record_stored(e, kStoredSemi); return true;
    case 6: f.single = c; return true;
    case 7: f.many = c; return true;
    default: return false;
  }
}

enum class Outcome { Done, DoneStored, Refused, Unknown };

// Group 2: the switches.
Outcome set_switch(Engine& e, int item, bool on) {
  FormatSettings& f = e.values.fmt;
  Settings& s = e.values.settings;
  switch (item) {
    case 1: f.autoskip = on; record_stored(e, kStoredAutoskip); return Outcome::DoneStored;
    case 2: e.console.bell = on; record_stored(e, kStoredBell); return Outcome::DoneStored;
    case 3: f.case_sensitive = on; record_stored(e, kStoredCase); return Outcome::DoneStored;
    case 4: s.catalog_flush = on; return Outcome::Done;
    case 5: s.load_echo = on; return Outcome::Done;
    case 6: e.vm.esc_check = on; return Outcome::Done;
    case 7: e.vm.show_messages = on; return Outcome::Done;
    case 8:
      if (db_is_open(e) && s.multi_user != on) show_note(e, "This flag takes effect the next time a database is opened.");
      s.multi_user = on;
      return Outcome::Done;
    case 9: f.reverse = on; record_stored(e, kStoredReverse); return Outcome::DoneStored;
    case 10:
      if (db_is_open(e) && !db_owner_rights(e)) {
        set_error(e, kMsgNoOwnerRights);
        return Outcome::Refused;
      }
      s.rules_check = on;
      return Outcome::Done;
    case 11: s.temp_beside_db = on; return Outcome::Done;
    case 12: e.values.null_as_zero = on; record_stored(e, kStoredNullAsZero); return Outcome::DoneStored;
    case 13: s.row_headings = on; return Outcome::Done;
    case 14: s.unused_switch = on; return Outcome::Done;
    default: return Outcome::Unknown;
  }
}

// Group 3: currency, date, time, the current USER, conflict report mode.
Outcome set_format(Engine& e, int item, bool bit0, const std::vector<uint8_t*>& v) {
  switch (item) {
    case 2: {
      int32_t decimals = 0;
      if (!integer_of(e, v[1], decimals)) decimals = 0;
      const std::string letter = text_of(e, v[2]);
      if (!set_currency(e, text_of(e, v[0]), bit0, decimals, letter.empty() ? 'B' : letter[0])) {
        set_error(e, kMsgDelimitIsDecimal);
        return Outcome::Refused;
      }
      record_stored(e, kStoredCurrency);
      return Outcome::DoneStored;
    }
    case 3:
      if (bit0) {
        e.values.fmt.date_seq = parse_date_sequence(text_of(e, v[0]));
        record_stored(e, kStoredDateSequence);
      } else {
        set_date_picture(e, text_of(e, v[0]));
        record_stored(e, kStoredDateFormat);
      }
      return Outcome::DoneStored;
    case 4:
      if (bit0) {
        e.values.fmt.time_seq = parse_time_sequence(text_of(e, v[0]));
        record_stored(e, kStoredTimeSequence);
      } else {
        set_time_picture(e, text_of(e, v[0]));
        record_stored(e, kStoredTimeFormat);
      }
      return Outcome::DoneStored;
    case 5: {
      // The USER, as a scrambled literal (none: NONE), with the checks of the USER command.
      const std::string code = v.empty() ? std::string() : text_of(e, v[0]);
      return set_user_scrambled(e, code, code.size() > kPasswordLength) ? Outcome::Done : Outcome::Refused;
    }
    case 6: e.values.settings.conflict_report = bit0; return Outcome::Done;
    default: return Outcome::Unknown;
  }
}

// Group 4: numbers and the null text.
Outcome set_number(Engine& e, int item, const std::vector<uint8_t*>& v) {
  const uint8_t* value = v.empty() ? nullptr : v[0];
  int32_t n = 0;
  switch (item) {
    case 1:
      if (!integer_of(e, value, n) || n < 0 || n > 32767) {
        set_error(e, kMsgPageLines);
        return Outcome::Refused;
      }
      e.console.page_lines = n;
      return Outcome::Done;
    case 2:
      set_null_text(e, std::string_view(text_of(e, value)).substr(0, kNullTextMax));
      record_stored(e, kStoredNull);
      return Outcome::DoneStored;
    case 3: {
      float tolerance = 0;
      if (!tolerance_of(e, value, tolerance)) {
        set_error(e, kMsgTolerance);
        return Outcome::Refused;
      }
      set_tolerance(e, tolerance);
      record_stored(e, kStoredTolerance);
      return Outcome::DoneStored;
    }
    case 4:
      if (!integer_of(e, value, n)) return Outcome::Refused;
      // Kept as half-second steps in a 16-bit field.
      e.values.settings.lock_wait_steps = 2 * (n < 0 ? 0 : n > 16383 ? 16383 : n);
      return Outcome::Done;
    case 5:
      if (!integer_of(e, value, n) || n < 40 || n > 256) {
        set_error(e, kMsgPageWidth);
        return Outcome::Refused;
      }
      e.console.page_width = n;
      return Outcome::Done;
    default: return Outcome::Unknown;
  }
}

}  // namespace

int set_operand_count(uint8_t b) {
  const int group = b / 32, item = (b / 2) & 0x0F;
  const bool bit0 = (b & 1) != 0;
  switch (group) {
    case 1: case 4: return bit0 ? 1 : 0;
    case 3:
      if (item == 2) return 3;
      if (item == 3 || item == 4) return 1;
      if (item == 6) return 0;
      return bit0 ? 1 : 0;
    default: return 0;
  }
}

bool apply_set(Engine& e, uint8_t b, const std::vector<uint8_t*>& operands) {
  const int group = b / 32, item = (b / 2) & 0x0F;
  const bool bit0 = (b & 1) != 0;
  if (int(operands.size()) < set_operand_count(b)) return false;
  Outcome r = Outcome::Unknown;
  switch (group) {
    case 1:
      if (item < 1 || item > 7) break;
      r = set_character(e, item, operands.empty() ? nullptr : operands[0]) ? Outcome::DoneStored : Outcome::Refused;
      break;
    case 2: r = set_switch(e, item, !bit0); break;
    case 3: r = set_format(e, item, bit0, operands); break;
    case 4: r = set_number(e, item, operands); break;
    default: break;
  }
  if (r == Outcome::Done || r == Outcome::DoneStored) e.vm.pending_error = 0;
  return r == Outcome::DoneStored;
}

}  // namespace zent
