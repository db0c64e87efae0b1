#include "expr/conditions/cond_compare.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/ascii.h"
#include "engine/engine.h"
#include "expr/operators/compare.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"

namespace zent {

namespace {

bool is(char setting, char c) { return setting != 0 && c == setting; }

std::string_view trimmed(std::string_view s) {
  // Stored texts are padded with blanks to their column's length: drop them 8 at a time.
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  uint64_t tail;
  while (s.size() >= 8 && (std::memcpy(&tail, s.data() + s.size() - 8, 8), tail == kBlanks)) s.remove_suffix(8);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool same_char(char a, char b, bool case_sensitive) { return case_sensitive ? a == b : ascii_upper(a) == ascii_upper(b); }

bool equal_texts(std::string_view a, std::string_view b, bool case_sensitive) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_char(a[i], b[i], case_sensitive)) return false;
  }
  return true;
}

int ordering(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(ascii_upper(a[i]));
    const unsigned char y = static_cast<unsigned char>(ascii_upper(b[i]));
    if (x != y) return x < y ? kCmpLess : kCmpGreater;
  }
  if (a.size() == b.size()) return kCmpEqual;
  return a.size() < b.size() ? kCmpLess : kCmpGreater;
}

bool equality_kind(int kind) {
  const int k = kind & 7;
  return k == kCmpEqual || k == (kCmpLess | kCmpGreater);
}

// 1 when the DATE or TIME `a` matches a text with wildcard parts, 0 when not, -1 when
// the text does not read as such a pattern.
int match_wildcard_date(Engine& e, const uint8_t* a, std::string_view text) {
  if (value_type(a) == T_DATE) {
    DatePattern p;
    if (!read_date_pattern(e, text, p).accepted()) return -1;
    return date_pattern_matches(p, rd32s(a)) ? 1 : 0;
  }
  TimePattern p;
  if (!read_time_pattern(e, text, p).accepted()) return -1;
  return time_pattern_matches(p, rd32s(a)) ? 1 : 0;
}

}  // namespace

PatternChars pattern_chars(const Engine& e) {
  PatternChars pc;
  pc.single = char(e.values.fmt.single);
  pc.many = char(e.values.fmt.many);
  pc.case_sensitive = e.values.fmt.case_sensitive;
  return pc;
}

bool pattern_match(std::string_view text, std::string_view pattern, const PatternChars& pc) {
  size_t t = 0, p = 0;
  size_t star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && is(pc.many, pattern[p])) {
      star = p++;
      mark = t;
      if (p == pattern.size()) return true;  // a final MANY takes whatever is left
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
  b = trimmed(b);
  if (equality_kind(kind)) {
    const PatternChars pc = pattern_chars(e);
    bool match;
    if ((kind & kCmpConvert) && !b.empty() && !is(pc.single, b[0]) && !is(pc.many, b[0]) &&
        (a.empty() || !same_char(a[0], b[0], pc.case_sensitive))) {
      // The pattern starts with a character the text does not: no match, whatever follows
      // (trailing blanks are all the trimming takes, so the text's first character stays).
      match = false;
    } else {
      a = trimmed(a);
      match = (kind & kCmpConvert) ? pattern_match(a, b, pc) : equal_texts(a, b, pc.case_sensitive);
    }
    return (kind & kCmpEqual) ? match : !match;
  }
  return (ordering(trimmed(a), b) & kind) != 0;
}

bool cond_text_contains(Engine& e, std::string_view text, std::string_view part) {
  const PatternChars pc = pattern_chars(e);
  if (pc.many == 0) {
    // No MANY character: a plain search for the part, SINGLE still matching any one.
    if (part.size() > text.size()) return false;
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

int cond_compare_date_text(Engine& e, const uint8_t* a, std::string_view text, int kind) {
  const PatternChars pc = pattern_chars(e);
  const std::string_view t = trimmed(text);
  bool wild = false;
  for (char c : t) wild = wild || is(pc.single, c) || is(pc.many, c);
  if (wild) {
    if (!equality_kind(kind)) return -1;
    const int m = match_wildcard_date(e, a, t);
    if (m < 0) return -1;
    return ((kind & kCmpEqual) ? m == 1 : m == 0) ? 1 : 0;
  }
  const int16_t type = value_type(a);
  const ValueRef v = text_to_value(e, text, type);
  int r = -1;
  if (value_type(v) == type) {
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

bool cond_texts_equal(Engine& e, std::string_view a, std::string_view b) {
  return equal_texts(trimmed(a), trimmed(b), pattern_chars(e).case_sensitive);
}

}  // namespace zent
