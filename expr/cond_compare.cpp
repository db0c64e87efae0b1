/*
 * Decides comparisons between condition values and texts: plain and wildcard equality, order,
 * containment, and dates or times against a text. For = and <> texts go through equal_texts or
 * pattern_match, for the other relations through ordering, whose outcome is a single bit tested
 * against the relation's mask. A date text with wildcards is not converted directly but read
 * several times with trial digits in their place. The wildcard characters and the case rule are
 * fetched from the engine on each call that needs them.
 */
#include "expr/cond_compare.h"

#include <string>
#include <vector>

#include "expr/compare.h"
#include "startup/engine.h"
#include "values/calendar.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"

namespace zent {

namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
bool is(char setting, char c) { return setting != 0 && c == setting; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool same_char(char a, char b, bool case_sensitive) { return case_sensitive ? a == b : fold(a) == fold(b); }

bool equal_texts(std::string_view a, std::string_view b, bool case_sensitive) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_char(a[i], b[i], case_sensitive)) return false;
  }
  return true;
}

// Letter case is ignored whatever the setting says, and bytes compare as unsigned, so codes above
// 127 sort after ASCII. When one text is the start of the other, the shorter is less: AB comes
// before ABC.
int ordering(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(fold(a[i]));
    const unsigned char y = static_cast<unsigned char>(fold(b[i]));
    if (x != y) return x < y ? kCmpLess : kCmpGreater;
  }
  if (a.size() == b.size()) return kCmpEqual;
  return a.size() < b.size() ? kCmpLess : kCmpGreater;
}

bool equality_kind(int kind) {
  const int k = kind & 7;
  return k == kCmpEqual || k == (kCmpLess | kCmpGreater);
}

// ---- dates and times with wildcard parts ----------------------------------------------

struct Part {
  size_t pos, len;
  bool wildcard;
};

// The parts of a date or time text: runs of letters and digits, or a wildcard character
// standing alone. False when a wildcard is glued to other characters.
bool split_parts(std::string_view text, const PatternChars& pc, std::vector<Part>& parts) {
  size_t p = 0;
  while (p < text.size()) {
    const char c = text[p];
    const bool wild = is(pc.single, c) || is(pc.many, c);
    const bool alnum = (c >= '0' && c <= '9') || (fold(c) >= 'A' && fold(c) <= 'Z');
    if (!wild && !alnum) {
      ++p;
      continue;
    }
    size_t q = p;
    bool has_wild = false;
    while (q < text.size()) {
      const char d = text[q];
      const bool w = is(pc.single, d) || is(pc.many, d);
      const bool a = (d >= '0' && d <= '9') || (fold(d) >= 'A' && fold(d) <= 'Z');
      if (!w && !a) break;
      has_wild = has_wild || w;
      ++q;
    }
    // With ? as SINGLE, the ? in 12/?/99 is a part of its own, but 1? makes the whole text
    // unusable.
    if (has_wild && q - p != 1) return false;
    parts.push_back({p, q - p, has_wild});
    p = q;
  }
  return true;
}

// The three fields of a DATE (year, month, day) or TIME (hour, minute, second).
bool fields_of(int16_t type, int32_t v, int f[3]) {
  if (type == T_DATE) {
    CivilDate d;
    if (!date_of_day_number(v, d)) return false;
    f[0] = d.year;
    f[1] = d.month;
    f[2] = d.day;
    return true;
  }
  if (v < 0) return false;
  f[0] = v / 3600;
  f[1] = v / 60 % 60;
  f[2] = v % 60;
  return true;
}

bool read_fields(Engine& e, std::string_view text, int16_t type, int f[3]) {
  uint8_t payload[8] = {};
  if (!read_as(e, text, type, payload).accepted()) return false;
  return fields_of(type, rd32s(payload), f);
}

// An index past the last part puts 01 everywhere, which is the base text. For ?/15/? with changed
// 0 the result is 02/15/01.
std::string with_part(std::string_view text, const std::vector<Part>& parts, size_t changed) {
  std::string out;
  size_t at = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].wildcard) continue;
    out.append(text.substr(at, parts[i].pos - at));
    out.append(i == changed ? "02" : "01");
    at = parts[i].pos + parts[i].len;
  }
  out.append(text.substr(at));
  return out;
}

// Which fields the wildcard parts stand for: each wildcard is replaced by 01 and, one
// at a time, by 02; the field of the date (or time) that the change moves is the one it
// stands for. This follows whatever order the input sequence gives the parts.
int match_wildcard_date(Engine& e, const uint8_t* a, std::string_view text, const PatternChars& pc) {
  const int16_t type = value_type(a);
  std::vector<Part> parts;
  if (!split_parts(text, pc, parts)) return -1;
  int base[3];
  if (!read_fields(e, with_part(text, parts, parts.size()), type, base)) return -1;
  bool any[3] = {false, false, false};
  // With input in month, day, year order, ?/15/99 is read as 01/15/99 and 02/15/99; only the month
  // moves, so only year and day are compared with the value.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].wildcard) continue;
    int moved[3];
    if (!read_fields(e, with_part(text, parts, i), type, moved)) return -1;
    int differing = -1, count = 0;
    for (int k = 0; k < 3; ++k) {
      if (moved[k] != base[k]) {
        differing = k;
        ++count;
      }
    }
    // When no field or several fields moved, the wildcard cannot be tied to one of them.
    if (count != 1) return -1;
    any[differing] = true;
  }
  int have[3];
  // A value without valid fields is a mismatch, not a failure, so <> holds for it.
  if (!fields_of(type, rd32s(a), have)) return 0;
  for (int k = 0; k < 3; ++k) {
    if (!any[k] && have[k] != base[k]) return 0;
  }
  return 1;
}

}  // namespace

PatternChars pattern_chars(const Engine& e) {
  PatternChars pc;
  pc.single = char(e.values.fmt.single);
  pc.many = char(e.values.fmt.many);
  pc.case_sensitive = e.values.fmt.case_sensitive;
  return pc;
}

// The pattern must cover the whole text. On a mismatch the scan returns to just after the last
// MANY: for ABCBD against *BD, the B at offset 1 fits but C is not D, so mark moves on until
// offset 3, where B and D both fit.
bool pattern_match(std::string_view text, std::string_view pattern, const PatternChars& pc) {
  size_t t = 0, p = 0;
  size_t star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && is(pc.many, pattern[p])) {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && (is(pc.single, pattern[p]) || same_char(pattern[p], text[t], pc.case_sensitive))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Let the last MANY take one more character; earlier ones never need to.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && is(pc.many, pattern[p])) ++p;
  return p == pattern.size();
}

bool cond_compare_texts(Engine& e, std::string_view a, std::string_view b, int kind) {
  a = trimmed(a);
  b = trimmed(b);
  if (equality_kind(kind)) {
    const PatternChars pc = pattern_chars(e);
    // Wildcards count only in b and only with the convert flag; in a they are ordinary characters.
    const bool match = (kind & kCmpConvert) ? pattern_match(a, b, pc) : equal_texts(a, b, pc.case_sensitive);
    return (kind & kCmpEqual) ? match : !match;
  }
  return (ordering(a, b) & kind) != 0;
}

// Neither argument is trimmed, so trailing spaces in the part must be found too. An empty part is
// found in any text.
bool cond_text_contains(Engine& e, std::string_view text, std::string_view part) {
  const PatternChars pc = pattern_chars(e);
  if (pc.many == 0) {
    // No MANY character: a plain search for the part, SINGLE still matching any one.
    if (part.size() > text.size()) return false;
    // Without MANY a pattern fits exactly its own length, so windows of that size are enough.
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
      if (pattern_match(text.substr(at, part.size()), part, pc)) return true;
    }
    return false;
  }
  std::string pattern;
  pattern.reserve(part.size() + 2);
  pattern += pc.many;
  pattern.append(part);
  pattern += pc.many;
  return pattern_match(text, pattern, pc);
}

// Returns 1 or 0 for the truth of the relation, and -1 when the text cannot be used for it. The
// value must be a DATE or TIME, as its payload is read as a 32-bit number.
int cond_compare_date_text(Engine& e, const uint8_t* a, std::string_view text, int kind) {
  const PatternChars pc = pattern_chars(e);
  const std::string_view t = trimmed(text);
  bool wild = false;
  for (char c : t) wild = wild || is(pc.single, c) || is(pc.many, c);
  if (wild) {
    // A date with open parts has no place in an order, so only = and <> are answered.
    if (!equality_kind(kind)) return -1;
    const int m = match_wildcard_date(e, a, t, pc);
    if (m < 0) return -1;
    return ((kind & kCmpEqual) ? m == 1 : m == 0) ? 1 : 0;
  }
  const int16_t type = value_type(a);
  const ValueRef v = text_to_value(e, text, type);
  int r = -1;
  if (value_type(v) == type) {
    // Against a null text only <> holds; <= and >= fail just as = does.
    if (is_null(v)) {
      r = (kind & 7) == (kCmpLess | kCmpGreater) ? 1 : 0;
    } else {
      const int32_t x = rd32s(a), y = rd32s(v);
      const int outcome = x == y ? kCmpEqual : x < y ? kCmpLess : kCmpGreater;
      r = (outcome & kind) != 0 ? 1 : 0;
    }
  }
  temp_release(e, v);
  return r;
}

// Wildcards are ordinary characters here, unlike in cond_compare_texts with the convert flag.
bool cond_texts_equal(Engine& e, std::string_view a, std::string_view b) {
  return equal_texts(trimmed(a), trimmed(b), pattern_chars(e).case_sensitive);
}

}  // namespace zent
