// Text comparison rules. The condition layer extends these with the SINGLE and MANY
// pattern characters, the CASE setting and the wildcard parts of dates and times.
#include <string_view>

#include "expr/compare.h"
#include "startup/engine.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent {

namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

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

bool is_equality_kind(int kind) {
  const int k = kind & 7;
  return k == kCmpEqual || k == (kCmpLess | kCmpGreater);
}

}  // namespace

bool compare_texts(Engine&, std::string_view a, std::string_view b, int kind) {
  a = without_trailing_blanks(a);
  b = without_trailing_blanks(b);
  const int outcome = ordering(a, b);
  if (is_equality_kind(kind)) {
    const bool match = outcome == kCmpEqual;
    return (kind & kCmpEqual) ? match : !match;
  }
  return (outcome & kind) != 0;
}

bool text_contains(Engine&, std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  if (part.size() > text.size()) return false;
  for (size_t at = 0; at + part.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < part.size() && fold(text[at + i]) == fold(part[i])) ++i;
    if (i == part.size()) return true;
  }
  return false;
}

int compare_with_date_text(Engine& e, const uint8_t* a, std::string_view text, int kind) {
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

}  // namespace zent
