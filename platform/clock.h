// Date and time of day, DOS packed date/time words, and sleeping.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform/os.h"

namespace zent {

// A local date and time of day with one-second resolution.
struct DateTime {
  int year = 1980, month = 1, day = 1;
  int weekday = 2;  // 0 = Sunday ... 6 = Saturday
  int hour = 0, minute = 0, second = 0;
};

// Now: the fixed clock when one is set, else the local clock.
DateTime os_now(const Os& os);

// Fixes the clock at a date and time (years 1980-2099, as DOS could keep them). False (nothing
// changed) for an invalid date or time. The fixed clock moves on only by os_sleep_ms, so runs are
// reproducible and waits that watch the clock still end.
bool os_fix_clock(Os& os, int year, int month, int day, int hour, int minute, int second);
// The same from the text "YYYY-MM-DD HH:MM:SS" (the form of ZENT_FAKE_TIME).
bool os_fix_clock(Os& os, std::string_view text);
// Back to the local clock.
void os_unfix_clock(Os& os);

// Sleeps ms milliseconds (and moves a fixed clock on by as much). Returns false at once when a
// Ctrl-Break is pending or arrives meanwhile; it is left pending for the keyboard to take.
bool os_sleep_ms(Os& os, uint32_t ms);

// A file's date and time as DOS packs them: date = (year-1980)<<9 | month<<5 | day,
// time = hour<<11 | minute<<5 | second/2.
struct DosStamp {
  uint16_t date = 0x21;  // 1980-01-01
  uint16_t time = 0;
  bool operator==(const DosStamp&) const = default;
};

// Host time (seconds since the epoch) -> local DOS stamp; clamped to 1980-01-01 00:00:00 ..
// 2107-12-31 23:59:58, odd seconds rounded down.
DosStamp dos_stamp_from_unix(std::time_t t);
// Local DOS stamp -> host time; nothing when the words hold no valid date and time.
std::optional<std::time_t> unix_from_dos_stamp(DosStamp s);
// Packs fields (no check); unpacks into a DateTime (weekday computed).
DosStamp dos_stamp_pack(int year, int month, int day, int hour, int minute, int second);
DateTime dos_stamp_unpack(DosStamp s);

}  // namespace zent
