// DATE and TIME: display through the pictures, reading through the sequences, and the
// wildcard patterns of WHERE comparisons.
#include <cstdio>

#include "core/ascii.h"
#include "engine/engine.h"
#include "values/calendar.h"
#include "values/clock.h"
#include "values/formats.h"
#include "values/formats_internal.h"

namespace zent {

using namespace fmt_detail;

namespace {

// Shows dates and times by walking a picture, and reads them by walking a sequence of component
// letters. Reading has two stages: a scan splits the text into components without judging them,
// then a check applies defaults and ranges and fills a pattern. read_date and read_time scan with
// wildcards off and turn the pattern into a number. The pattern readers scan with wildcards on and
// keep the open components for the matching functions. A date given without a year takes the
// current one, which is looked up through the clock and kept in the engine.
std::string two_digits(int v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02d", (v < 0 ? -v : v) % 100);
  return b;
}

// How many characters from `i` equal `c` without regard to case.
size_t run_of(std::string_view p, size_t i, char c) {
  // Only the text side is folded, so c must be given in upper case.
  size_t n = 0;
  while (i + n < p.size() && ascii_upper(p[i + n]) == c) ++n;
  return n;
}

// ---- date input ---------------------------------------------------------------------

// The components of a date text as read, before the calendar checks.
struct DateText {
  int value[3] = {0, 0, 0};          // by component: 0 month, 1 day, 2 year
  bool given[3] = {false, false, false};
  bool wild[3] = {false, false, false};
  // Counts typed digits, leading zeros included, so that "95" and "0095" can be told apart by the
  // century rule.
  int year_digits = 0;
  int components = 0;
  // A month given by name is enough for check_date to accept the date, whatever the separators
  // were.
  bool month_named = false;
  // Set when two components are not parted by exactly one "/" or "-".
  bool uncertain = false;
  bool bc = false;
};

// Any letter other than M and D counts as the year.
int component_index(char letter) { return letter == 'M' ? 0 : letter == 'D' ? 1 : 2; }

bool is_wild(const Engine& e, char c, bool wildcards) {
  if (!wildcards) return false;
  // A setting of 0 means that the wildcard is switched off, so it is never compared with the text.
  return (e.values.fmt.single != 0 && uint8_t(c) == e.values.fmt.single) ||
         (e.values.fmt.many != 0 && uint8_t(c) == e.values.fmt.many);
}

// Month 1..12 of a name given by at least its first three letters; 0 when none.
int month_of_name(std::string_view letters) {
  if (letters.size() < 3) return 0;
  for (int m = 1; m <= 12; ++m) {
    const std::string_view name = month_name(m);
    // Skipping shorter names also keeps name[i] in range below. Any abbreviation from three
    // letters up to the full name matches.
    if (letters.size() > name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < letters.size() && same; ++i) same = ascii_upper(letters[i]) == ascii_upper(name[i]);
    if (same) return m;
  }
  return 0;
}

// A run of digits as a number, capped far above every limit (so that it cannot overflow).
int digits_value(std::string_view s, size_t& i, int& count) {
  int64_t v = 0;
  count = 0;
  while (i < s.size() && is_digit(s[i])) {
    // v stops growing at 9999999 at the latest, while i and count still run over the remaining
    // digits. A long run is therefore consumed whole and then fails the range checks.
    if (v < 1000000) v = v * 10 + (s[i] - '0');
    ++i;
    ++count;
  }
  return int(v);
}

// After the components: blanks and one era mark (AD or BC) with blanks; true when that
// is all there is.
bool read_tail(std::string_view s, size_t i, const char* first, const char* second, int& mark) {
  mark = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // The mark is optional. mark ends up as 1 for the first pair, 2 for the second and 0 for none;
  // the pairs must be in upper case because the text is folded to that.
  if (i + 1 < s.size()) {
    const char a = ascii_upper(s[i]), b = ascii_upper(s[i + 1]);
    if (a == first[0] && b == first[1]) mark = 1;
    if (a == second[0] && b == second[1]) mark = 2;
    if (mark != 0) i += 2;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  return i == s.size();
}

// Reads the components in DATE SEQUENCE order; false when the text is refused outright.
bool scan_date(const Engine& e, std::string_view text, bool wildcards, DateText& d) {
  std::string_view s = skip_blanks(text);
  // Declared at this level because s may come to view its characters for the rest of the function.
  std::string six;
  const std::string_view t = trim_blanks(s);
  if (t.size() == 6) {
    bool all_digits = true;
    for (char c : t) all_digits = all_digits && is_digit(c);
    if (all_digits) {
      // Six bare digits are cut into pairs with separators, so the loop below can treat "122590"
      // as "12/25/90".
      six = std::string(t.substr(0, 2)) + "/" + std::string(t.substr(2, 2)) + "/" + std::string(t.substr(4, 2));
      s = six;
    }
  }
  const Sequence& seq = e.values.fmt.date_seq;
  size_t i = 0;
  for (int k = 0; k < seq.count && k < 3; ++k) {
    size_t j = i;
    bool single_separator = true;
    if (k > 0) {
      const size_t start = j;
      while (j < s.size() && !is_letter(s[j]) && !is_digit(s[j]) && !is_wild(e, s[j], wildcards)) ++j;
      const std::string_view run = s.substr(start, j - start);
      // A longer run such as " / " still parts the components but makes the date uncertain. So
      // does an empty run, as in a day followed directly by a month name.
      single_separator = run == "/" || run == "-";
    }
    const int c = component_index(seq.order[size_t(k)]);
    if (j < s.size() && is_wild(e, s[j], wildcards)) {
      d.wild[c] = true;
      ++j;
    } else if (j < s.size() && is_digit(s[j])) {
      int count = 0;
      d.value[c] = digits_value(s, j, count);
      if (c == 2) d.year_digits = count;
    } else if (c == 0 && j < s.size() && is_letter(s[j])) {
      // Letters are accepted where the sequence expects the month; in the place of a day or year
      // they end the components.
      size_t end = j;
      while (end < s.size() && is_letter(s[end])) ++end;
      const int m = month_of_name(s.substr(j, end - j));
      if (m == 0) break;  // not a month: the rest is judged as what follows the date
      d.value[c] = m;
      d.month_named = true;
      j = end;
    } else {
      break;  // no further component; the separator run is not taken
    }
    d.given[c] = true;
    // Set only once the component is there, so a separator run with nothing usable after it has no
    // say in this.
    if (!single_separator) d.uncertain = true;
    ++d.components;
    // i moves on only after a complete component. After a break it still stands behind the last
    // good one, so in "12/" the stray "/" reaches read_tail and the text is refused.
    i = j;
  }
  int era = 0;
  if (!read_tail(s, i, "AD", "BC", era)) return false;
  d.bc = era == 2;
  return true;
}

int current_year(Engine& e) {
  // 0 marks a year not looked up yet. The clock is asked once and the stored year serves later
  // calls.
  if (e.values.current_year == 0) e.values.current_year = clock_now(e).year;
  return e.values.current_year;
}

// Applies the ranges, the century rule and the calendar; the pattern's year is signed.
ReadResult check_date(Engine& e, const DateText& d, DatePattern& p) {
  const Sequence& seq = e.values.fmt.date_seq;
  // Parts left out fall back to month 1, day 1 and the current year, so with the order month, day,
  // year "5/12" is 12 May of this year.
  const int month = d.given[0] ? d.value[0] : 1;
  const int day = d.given[1] ? d.value[1] : 1;
  int year = d.given[2] ? d.value[2] : current_year(e);
  if ((!d.wild[1] && day > 31) || (!d.wild[0] && month > 12) || (!d.wild[2] && year > 9999)) return {};
  // A year of one or two digits is put in the 1900s: "95" becomes 1995 and "00" becomes 1900,
  // while "0095" stays 95. BC years and the four-digit setting are exempt. This must come before
  // the test for year 0, or "00" would be refused.
  if (d.given[2] && !d.wild[2] && d.year_digits <= 2 && !seq.four_digit_year && !d.bc) year += 1900;
  if (!d.wild[2]) {
    // year is still a magnitude here, so the BC bound is compared with -kFirstYear and the sign is
    // put on afterwards.
    if (year == 0 || (d.bc && year > -kFirstYear) || year > kLastYear) return {};  // year 0 does not exist
    if (d.bc) year = -year;
  }
  // Comes before the day check, which passes the month to days_in_month.
  if (!d.wild[0] && (month < 1 || month > 12)) return {};
  if (!d.wild[1]) {
    // With the month or year open, the day must fit the longest month they allow.
    const int longest = d.wild[0] ? 31 : d.wild[2] ? days_in_month(4, month) : days_in_month(year, month);
    // With the year open, year 4 stands in as a leap year, so 29 February passes. With the month
    // open, any day up to 31 does.
    if (day < 1 || day > longest) return {};
  }
  // The pattern is also filled when the result below is Uncertain, so callers must go by the
  // status and not by the fields.
  p.year = year;
  p.month = month;
  p.day = day;
  p.any_year = d.wild[2];
  p.any_month = d.wild[0];
  p.any_day = d.wild[1];
  // "12/25" is accepted and "12 25" is not, for its blank separator. A lone number or a blank
  // text, completed from the defaults, ends as Uncertain too.
  if ((d.components >= 2 && !d.uncertain) || d.month_named) return {ReadStatus::Accepted, 4};
  return {ReadStatus::Uncertain, 0};
}

// ---- time input ---------------------------------------------------------------------

struct TimeText {
  int value[3] = {0, 0, 0};  // 0 hour, 1 minute, 2 second
  bool wild[3] = {false, false, false};
  // Counts the components after the first; with none, check_time does not accept the text.
  int separators = 0;
  int half = 0;  // 1 AM, 2 PM
};

// Any letter other than H and M counts as the second.
int time_index(char letter) { return letter == 'H' ? 0 : letter == 'M' ? 1 : 2; }

bool scan_time(const Engine& e, std::string_view text, bool wildcards, TimeText& t) {
  const std::string_view s = skip_blanks(text);
  const Sequence& seq = e.values.fmt.time_seq;
  size_t i = 0;
  for (int k = 0; k < seq.count && k < 3; ++k) {
    size_t j = i;
    if (k > 0) {
      // Exactly one ":" or "." and then a component; otherwise the rest are 0.
      if (j + 1 >= s.size() || (s[j] != ':' && s[j] != '.')) break;
      // Looking ahead leaves a dangling ":" untaken, so read_tail refuses "10:". It also
      // guarantees that a later component is present once its separator is skipped.
      if (!is_digit(s[j + 1]) && !is_wild(e, s[j + 1], wildcards)) break;
      ++j;
    }
    const int c = time_index(seq.order[size_t(k)]);
    if (j < s.size() && is_wild(e, s[j], wildcards)) {
      t.wild[c] = true;
      ++j;
    } else if (j < s.size() && is_digit(s[j])) {
      int count = 0;
      t.value[c] = digits_value(s, j, count);
    } else {
      return false;  // the first component is missing
    }
    if (k > 0) ++t.separators;
    i = j;
  }
  return read_tail(s, i, "AM", "PM", t.half);
}

ReadResult check_time(const TimeText& t, TimePattern& p) {
  int h = t.value[0];
  const int m = t.value[1], s = t.value[2];
  // The hour is tested as typed, before AM or PM shifts it.
  if ((!t.wild[0] && h >= 24) || (!t.wild[1] && m >= 60) || (!t.wild[2] && s >= 60)) return {};
  if (!t.wild[0]) {
    // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15. An hour already above 12 is left alone
    // by either mark.
    if (t.half == 1 && h == 12) h = 0;
    if (t.half == 2 && h < 12) h += 12;
  }
  p.hour = h;
  p.minute = m;
  p.second = s;
  p.any_hour = t.wild[0];
  p.any_minute = t.wild[1];
  p.any_second = t.wild[2];
  // A bare hour is not taken as a time, even with a mark: "10 PM" is Uncertain and "10:00 PM" is
  // accepted.
  if (t.separators == 0) return {ReadStatus::Uncertain, 0};
  return {ReadStatus::Accepted, 4};
}

}  // namespace

// ---- display ----------------------------------------------------------------------

std::string format_date(const Engine& e, int32_t n, int width) {
  const std::string& pic = e.values.fmt.date_picture;
  const int def = int(pic.size());
  CivilDate d;
  if (!date_of_day_number(n, d)) return star_field(width, def);
  const int shown_year = d.year < 0 ? -d.year : d.year;
  // Each part is replaced once; a repeat, such as the second MM of "MM/MM", is copied as plain
  // letters.
  bool day_used = false, month_used = false, week_used = false, year_used = false, era_used = false;
  std::string out;
  for (size_t i = 0; i < pic.size();) {
    const char c = ascii_upper(pic[i]);
    const size_t run = run_of(pic, i, c);
    if (c == 'D' && !day_used && run >= 2) {
      out += two_digits(d.day);
      day_used = true;
      i += 2;
    } else if (c == 'M' && !month_used && run >= 2) {
      month_used = true;
      // MM gives the number, MMM the first three letters of the name, and MMM+ the whole name. The
      // "+" is consumed with it.
      if (run == 2) {
        out += two_digits(d.month);
        i += 2;
      } else {
        i += 3;
        const std::string name = month_name(d.month);
        if (i < pic.size() && pic[i] == '+') {
          out += name;
          ++i;
        } else {
          out += name.substr(0, 3);
        }
      }
    } else if (c == 'W' && !week_used && run >= 3) {
      week_used = true;
      i += 3;
      const std::string name = weekday_name(weekday(n));
      if (i < pic.size() && pic[i] == '+') {
        out += name;
        ++i;
      } else {
        out += name.substr(0, 3);
      }
    } else if (c == 'Y' && !year_used && run >= 2) {
      year_used = true;
      // Four letters give the full year, two or three give its last two digits. The third Y is
      // then copied as it stands, since the year is already used.
      if (run >= 4) {
        char b[8];
        std::snprintf(b, sizeof b, "%04d", shown_year % 10000);
        out += b;
        i += 4;
      } else {
        out += two_digits(shown_year);
        i += 2;
      }
    } else if (c == 'C' && !era_used && run >= 2) {
      era_used = true;
      // This is the only trace of a BC year in the output, because shown_year has lost its sign.
      out += d.year >= 1 ? "AD" : "BC";
      i += 2;
    } else {
      out += pic[i++];
    }
  }
  // At width 0 no limit applies: a full month name may make the text longer than the picture.
  if (width != 0 && out.size() > width_limit(width, def)) return star_field(width, def);
  return pad_field(out, width);
}

std::string format_time(const Engine& e, int32_t secs, int width) {
  const std::string& pic = e.values.fmt.time_picture;
  const int def = int(pic.size());
  if (secs < 0 || secs > 86399) return star_field(width, def);
  bool twelve = false;
  // An AP anywhere in the picture switches to the twelve-hour clock. It must be known before the
  // loop, because the hour may be written ahead of it.
  for (size_t i = 0; i + 1 < pic.size() && !twelve; ++i) twelve = ascii_upper(pic[i]) == 'A' && ascii_upper(pic[i + 1]) == 'P';
  int hour = secs / 3600;
  const bool pm = hour >= 12;
  // Hour 0 shows as 12, 12 stays 12 and 13 shows as 1. pm was taken from the 24-hour value
  // beforehand.
  if (twelve) hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
  bool h_used = false, m_used = false, s_used = false, ap_used = false;
  std::string out;
  for (size_t i = 0; i < pic.size();) {
    const char c = ascii_upper(pic[i]);
    // The 0 at the end of the picture matches no pair, so a single last letter is copied as text.
    const char next = i + 1 < pic.size() ? ascii_upper(pic[i + 1]) : 0;
    if (c == 'H' && next == 'H' && !h_used) {
      out += two_digits(hour);
      h_used = true;
    } else if (c == 'M' && next == 'M' && !m_used) {
      out += two_digits(secs / 60 % 60);
      m_used = true;
    } else if (c == 'S' && next == 'S' && !s_used) {
      out += two_digits(secs % 60);
      s_used = true;
    } else if (c == 'A' && next == 'P' && !ap_used) {
      out += pm ? "PM" : "AM";
      ap_used = true;
    } else {
      // A literal takes one character and must skip the shared step of two below.
      out += pic[i++];
      continue;
    }
    i += 2;
  }
  // A zero in front shows as a blank, so "09:05:00" becomes " 9:05:00" and the length does not
  // change.
  if (!out.empty() && out[0] == '0') out[0] = ' ';
  if (width != 0 && out.size() > width_limit(width, def)) return star_field(width, def);
  return pad_field(out, width);
}

// ---- reading ----------------------------------------------------------------------

ReadResult read_date(Engine& e, std::string_view text, int32_t& out) {
  DateText d;
  DatePattern p;
  // With wildcards off no component can be open, so an accepted pattern is a full date for
  // day_number.
  if (!scan_date(e, text, false, d)) return {};
  const ReadResult r = check_date(e, d, p);
  if (r.accepted()) out = day_number(p.year, p.month, p.day);
  return r;
}

ReadResult read_time(const Engine& e, std::string_view text, int32_t& out) {
  TimeText t;
  TimePattern p;
  if (!scan_time(e, text, false, t)) return {};
  const ReadResult r = check_time(t, p);
  // 13:05:09 gives 46800 + 300 + 9 = 47109.
  if (r.accepted()) out = p.hour * 3600 + p.minute * 60 + p.second;
  return r;
}

ReadResult read_date_pattern(Engine& e, std::string_view text, DatePattern& out) {
  DateText d;
  if (!scan_date(e, text, true, d)) return {};
  // Components left out take the defaults and do not become open: a pattern without a year matches
  // the current year only.
  return check_date(e, d, out);
}

ReadResult read_time_pattern(const Engine& e, std::string_view text, TimePattern& out) {
  TimeText t;
  if (!scan_time(e, text, true, t)) return {};
  return check_time(t, out);
}

bool date_pattern_matches(const DatePattern& p, int32_t n) {
  CivilDate d;
  // A day number outside the calendar matches nothing, even when all three components are open.
  if (!date_of_day_number(n, d)) return false;
  return (p.any_year || p.year == d.year) && (p.any_month || p.month == d.month) && (p.any_day || p.day == d.day);
}

bool time_pattern_matches(const TimePattern& p, int32_t secs) {
  if (secs < 0 || secs > 86399) return false;
  return (p.any_hour || p.hour == secs / 3600) && (p.any_minute || p.minute == secs / 60 % 60) &&
         (p.any_second || p.second == secs % 60);
}

}  // namespace zent
