// The clock (real or fixed), DOS date/time words, sleeping.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

#include "platform/ctrl_break.h"

namespace zent {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (Hinnant's algorithms).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so a leap day falls at its end; January and February belong to
  // the year before.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080; 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + int64_t(doe) - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes the leap days out before dividing. The last term matters on the final day of an era: doe
  // 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

int weekday_of(int64_t days) {  // 1970-01-01 was a Thursday
  // The remainder is negative for days before 1969-12-28: -5 gives -1, which becomes 6, a
  // Saturday.
  int64_t w = (days + 4) % 7;
  return int(w < 0 ? w + 7 : w);
}

int days_in_month(int y, int m) {
  static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : len[m - 1];
}

bool valid(int y, int mo, int d, int h, int mi, int s) {
  // The month is checked before days_in_month uses it as a table index.
  return mo >= 1 && mo <= 12 && d >= 1 && d <= days_in_month(y, mo) && h >= 0 && h < 24 && mi >= 0 &&
         mi < 60 && s >= 0 && s < 60;
}

DateTime from_civil_seconds(int64_t secs) {
  // Rounds towards the earlier day, so rest stays within 0..86399: second -1 is day -1 with rest
  // 86399, that is 23:59:59.
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t rest = secs - days * 86400;
  DateTime t;
  civil_from_days(days, t.year, t.month, t.day);
  t.weekday = weekday_of(days);
  t.hour = int(rest / 3600);
  t.minute = int(rest / 60 % 60);
  t.second = int(rest % 60);
  return t;
}

// Reads exactly `width` digits.
bool digits(std::string_view& s, int width, int& out) {
  // On failure s is not advanced, but out may already hold a partial number.
  if (s.size() < size_t(width)) return false;
  out = 0;
  for (int i = 0; i < width; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  s.remove_prefix(width);
  return true;
}

bool literal(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

}  // namespace

DateTime os_now(const Os& os) {
  if (os.fixed_clock_ms) {
    int64_t ms = *os.fixed_clock_ms;
    return from_civil_seconds(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
  }
  std::time_t now = std::time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  DateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.weekday = tm.tm_wday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second
  return t;
}

bool os_fix_clock(Os& os, int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980 || year > 2099 || !valid(year, month, day, hour, minute, second)) return false;
  // No time zone enters here: the fields are counted as they stand, and os_now splits them again
  // the same way.
  int64_t secs = days_from_civil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
  os.fixed_clock_ms = secs * 1000;
  return true;
}

bool os_fix_clock(Os& os, std::string_view s) {
  int y, mo, d, h, mi, sec;
  // Each step eats its piece from the front of s, so the order is the format. The fields are read
  // only when all steps succeeded, and text left at the end is refused.
  if (!digits(s, 4, y) || !literal(s, '-') || !digits(s, 2, mo) || !literal(s, '-') || !digits(s, 2, d) ||
      !literal(s, ' ') || !digits(s, 2, h) || !literal(s, ':') || !digits(s, 2, mi) || !literal(s, ':') ||
      !digits(s, 2, sec) || !s.empty())
    return false;
  return os_fix_clock(os, y, mo, d, h, mi, sec);
}

void os_unfix_clock(Os& os) { os.fixed_clock_ms.reset(); }

bool os_sleep_ms(Os& os, uint32_t ms) {
  if (os_break_pending(os)) return false;
  // The fixed clock gets the full wait up front, even if a Ctrl-Break then cuts the real sleep
  // short.
  if (os.fixed_clock_ms) *os.fixed_clock_ms += ms;
  struct timespec left {
    time_t(ms / 1000), long(ms % 1000) * 1000000L
  };
  // nanosleep stores the unslept rest in left, so after an unrelated signal only that rest is
  // slept.
  while (nanosleep(&left, &left) != 0) {
    if (errno != EINTR) break;
    if (os_break_pending(os)) return false;
  }
  return true;
}

DosStamp dos_stamp_pack(int year, int month, int day, int hour, int minute, int second) {
  DosStamp s;
  // 2024-03-15 13:45:30 packs to 44<<9 | 3<<5 | 15 = 0x586F and 13<<11 | 45<<5 | 15 = 0x6DAF.
  s.date = uint16_t(((year - 1980) << 9) | (month << 5) | day);
  s.time = uint16_t((hour << 11) | (minute << 5) | (second / 2));
  return s;
}

DateTime dos_stamp_unpack(DosStamp s) {
  DateTime t;
  t.year = 1980 + (s.date >> 9);
  t.month = (s.date >> 5) & 15;
  t.day = s.date & 31;
  t.hour = s.time >> 11;
  t.minute = (s.time >> 5) & 63;
  t.second = (s.time & 31) * 2;
  // The four month bits can hold 0 or 13 to 15; for those the weekday keeps its default.
  if (t.month >= 1 && t.month <= 12 && t.day >= 1)
    t.weekday = weekday_of(days_from_civil(t.year, unsigned(t.month), unsigned(t.day)));
  return t;
}

DosStamp dos_stamp_from_unix(std::time_t t) {
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return DosStamp{};
  int year = tm.tm_year + 1900;
  if (year < 1980) return dos_stamp_pack(1980, 1, 1, 0, 0, 0);
  // Seven bits of year end at 1980 + 127 = 2107.
  if (year > 2107) return dos_stamp_pack(2107, 12, 31, 23, 59, 58);
  return dos_stamp_pack(year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

std::optional<std::time_t> unix_from_dos_stamp(DosStamp s) {
  DateTime d = dos_stamp_unpack(s);
  // The packed fields have room for hour 31, minute 63 and second 62, which mktime would silently
  // carry over into the next unit.
  if (!valid(d.year, d.month, d.day, d.hour, d.minute, d.second)) return std::nullopt;
  struct tm tm {};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = d.hour;
  tm.tm_min = d.minute;
  tm.tm_sec = d.second;
  // Lets mktime decide whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  std::time_t t = mktime(&tm);
  // -1 can only mean failure here, since a stamp never lies before 1980.
  if (t == std::time_t(-1)) return std::nullopt;
  return t;
}

}  // namespace zent
