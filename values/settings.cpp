/*
 * Carries out changes to the display and input formats and implements Secret, a text holder that
 * zeroes its characters before letting them go. The set_ functions write straight into
 * e.values.fmt, while the sequence parsers only return a Sequence for the caller to store. Nothing
 * here marks Settings::changed, so the caller must set the matching kStored bit if a partial
 * settings_store is to write the new value.
 */
#include "values/settings.h"

#include <cstring>

#include "core/ascii.h"
#include "engine/engine.h"

namespace zent {

int Sequence::place_of(char component) const {
  for (int i = 0; i < count && i < 3; ++i) {
    if (order[size_t(i)] == component) return i + 1;
  }
  return 0;
}

char thousands_char(uint8_t punctuation) {
  switch (punctuation) {
    case kPunctA: return '.';
    case kPunctC: return ' ';
    default: return ',';
  }
}

char decimal_char(uint8_t punctuation) { return punctuation == kPunctA || punctuation == kPunctC ? ',' : '.'; }

// ---- Secret ---------------------------------------------------------------------------

void Secret::wipe() {
  // Through a volatile pointer, so that the stores are not dropped as dead.
  volatile char* p = text_.data();
  // Must run before clear(), which sets the size that bounds this loop to zero.
  for (size_t i = 0; i < text_.size(); ++i) p[i] = 0;
  text_.clear();
}

Secret& Secret::operator=(const Secret& o) {
  if (this != &o) {
    // Wiped first, because the assignment may move to a new buffer and release the old one with
    // its text.
    wipe();
    text_ = o.text_;
    given_ = o.given_;
  }
  return *this;
}

// Copies on purpose: moving a short std::string can leave its characters in the source, where
// wipe() would no longer reach them once the size is zero.
Secret::Secret(Secret&& o) : given_(o.given_) {
  text_ = o.text_;
  o.clear();
}

Secret& Secret::operator=(Secret&& o) {
  if (this != &o) {
    wipe();
    text_ = o.text_;
    given_ = o.given_;
    o.clear();
  }
  return *this;
}

void Secret::set(std::string_view text) {
  // The argument must not be a view of this object's own text, which is gone after this call.
  wipe();
  text_.assign(text.data(), text.size());
  given_ = true;
}

void Secret::clear() {
  wipe();
  given_ = false;
}

// ---- pictures and sequences -----------------------------------------------------------

namespace {

std::string picture_from(const Engine& e, std::string_view text, size_t max) {
  const char q = char(e.values.fmt.quotes);
  // The length test keeps a lone quote character from counting as a pair. Stripping comes before
  // the cut, so the quotes do not use up the maximum.
  if (q != 0 && text.size() >= 2 && text.front() == q && text.back() == q) text = text.substr(1, text.size() - 2);
  return std::string(text.substr(0, max));
}


// "mm/dd/yyyy" gives the order M, D, Y with count 3 and a four-digit year; repeated letters and
// separators are skipped.
Sequence parse_sequence(std::string_view text, const char (&letters)[4], bool dates) {
  Sequence s;
  std::string up;
  for (char c : text.substr(0, kSequenceTextMax)) up += ascii_upper(c);
  for (char c : up) {
    // strchr also finds the terminating zero, hence the separate test for c == 0.
    if (std::strchr(letters, c) == nullptr || c == 0 || s.place_of(c) != 0 || s.count == 3) continue;
    s.order[s.count++] = c;
  }
  s.four_digit_year = dates && up.find("YYYY") != std::string::npos;
  return s;
}

}  // namespace

void set_date_picture(Engine& e, std::string_view text) {
  e.values.fmt.date_picture = picture_from(e, text, kDatePictureMax);
}

void set_time_picture(Engine& e, std::string_view text) {
  e.values.fmt.time_picture = picture_from(e, text, kTimePictureMax);
}

Sequence parse_date_sequence(std::string_view text) { return parse_sequence(text, "MDY", true); }
Sequence parse_time_sequence(std::string_view text) { return parse_sequence(text, "HMS", false); }

bool set_currency(Engine& e, std::string_view symbol, bool suffix, int decimals, char convention) {
  convention = ascii_upper(convention);
  const uint8_t punct = convention == 'A' ? kPunctA : convention == 'C' ? kPunctC : kPunctB;
  // Tested before anything is written, so a refusal changes nothing. Conventions A and C use the
  // decimal comma and are refused while DELIMIT is a comma, its default.
  if (uint8_t(decimal_char(punct)) == e.values.fmt.delimit) return false;
  FormatSettings& f = e.values.fmt;
  f.currency_symbol = std::string(symbol.substr(0, kCurrencySymbolMax));
  f.currency_suffix = suffix;
  f.punctuation = punct;
  e.values.currency_places = decimals >= 0 && decimals <= kCurrencyPlacesMax ? decimals : 0;
  return true;
}

}  // namespace zent
