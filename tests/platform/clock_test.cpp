// The clock (fixed for tests), DOS date/time words, Ctrl-Break.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/ctrl_break.h"
#include "platform/os.h"

namespace zent {
namespace {

// Weekdays count from 0 for Sunday, as 2010-07-04 below shows, to 6 for Saturday.
void expect_time(const DateTime& t, int y, int mo, int d, int wd, int h, int mi, int s) {
  EXPECT_EQ(t.year, y);
  EXPECT_EQ(t.month, mo);
  EXPECT_EQ(t.day, d);
  EXPECT_EQ(t.weekday, wd);
  EXPECT_EQ(t.hour, h);
  EXPECT_EQ(t.minute, mi);
  EXPECT_EQ(t.second, s);
}

TEST(Clock, FixedClockMovesOnlyBySleeping) {
  Os os;
  ASSERT_TRUE(os_fix_clock(os, "2024-02-29 13:45:30"));
  expect_time(os_now(os), 2024, 2, 29, 4, 13, 45, 30);  // a Thursday

  ASSERT_TRUE(os_fix_clock(os, "1999-12-31 23:59:59"));
  *os.fixed_clock_ms += 999;
  // 999 ms into the last second still reads as second 59, because fractions are dropped. One more
  // millisecond carries through every field into the year 2000.
  expect_time(os_now(os), 1999, 12, 31, 5, 23, 59, 59);
  EXPECT_TRUE(os_sleep_ms(os, 1));
  expect_time(os_now(os), 2000, 1, 1, 6, 0, 0, 0);  // a Saturday

  // Years outside 1980 to 2099, impossible dates and hour 24 are refused, and so is any departure
  // from the exact form, such as a one-digit month or a trailing blank.
  for (const char* bad : {"2023-02-29 00:00:00", "2024-13-01 00:00:00", "1979-12-31 23:59:59",
                          "2100-01-01 00:00:00", "2024-01-01", "2024-01-01 24:00:00", "2024-1-01 00:00:00",
                          "2024-01-01 00:00:00 ", ""})
    EXPECT_FALSE(os_fix_clock(os, bad)) << bad;
  expect_time(os_now(os), 2000, 1, 1, 6, 0, 0, 0);  // unchanged by the refusals

  // From here the real clock of the host is read.
  os_unfix_clock(os);
  EXPECT_GE(os_now(os).year, 2024);
}

TEST(Clock, InitReadsTheFakeTimeVariable) {
  Os os;
  setenv("ZENT_FAKE_TIME", "2010-07-04 08:09:10", 1);
  EXPECT_EQ(os_init(os, {}), "");
  expect_time(os_now(os), 2010, 7, 4, 0, 8, 9, 10);
  // A bad value is reported by naming the variable, and the clock fixed by the earlier os_init is
  // released.
  setenv("ZENT_FAKE_TIME", "tomorrow", 1);
  EXPECT_NE(os_init(os, {}).find("ZENT_FAKE_TIME"), std::string::npos);
  EXPECT_FALSE(os.fixed_clock_ms);
  // The environment belongs to the whole process, so a leftover value would reach os_init in later
  // tests.
  unsetenv("ZENT_FAKE_TIME");
}

TEST(Clock, DosStampsPackAndConvert) {
  DosStamp s = dos_stamp_pack(2024, 2, 29, 13, 45, 31);
  // The year is stored as years since 1980: 2024 gives 44, above four bits of month and five of
  // day.
  EXPECT_EQ(s.date, (44 << 9) | (2 << 5) | 29);
  EXPECT_EQ(s.time, (13 << 11) | (45 << 5) | 15);  // two-second units
  expect_time(dos_stamp_unpack(s), 2024, 2, 29, 4, 13, 45, 30);

  // An even second, so that the two-second units lose nothing and the round trip can be compared
  // exactly.
  DosStamp jan = dos_stamp_pack(2003, 1, 15, 22, 10, 4);
  auto t = unix_from_dos_stamp(jan);
  ASSERT_TRUE(t);
  EXPECT_EQ(dos_stamp_from_unix(*t), jan);

  EXPECT_EQ(dos_stamp_from_unix(0), dos_stamp_pack(1980, 1, 1, 0, 0, 0));  // before 1980: clamped
  EXPECT_FALSE(unix_from_dos_stamp(DosStamp{0, 0}));                       // day 0
  // Hour 24 fits the five-bit field but is no time of day; the date, 1980-01-01, is valid, so the
  // hour alone causes the refusal.
  EXPECT_FALSE(unix_from_dos_stamp(DosStamp{uint16_t((1 << 5) | 1), uint16_t(24 << 11)}));
  // Packing does not check the calendar; the conversion to Unix time does.
  EXPECT_FALSE(unix_from_dos_stamp(dos_stamp_pack(2023, 2, 29, 0, 0, 0)));
}

TEST(CtrlBreak, SigintOnlySetsTheFlag) {
  Os os;
  ASSERT_TRUE(os_install_break(os));
  EXPECT_FALSE(os_take_break(os));
  // raise returns after the handler has run, so the flag can be tested at once.
  std::raise(SIGINT);  // would end the test program without the handler
  // os_break_pending looks without clearing; os_take_break clears the flag, so its second call
  // gives false.
  EXPECT_TRUE(os_break_pending(os));
  EXPECT_FALSE(os_sleep_ms(os, 60000));  // a pending break cuts a wait short
  EXPECT_TRUE(os_take_break(os));
  EXPECT_FALSE(os_take_break(os));

  os_raise_break(os);
  EXPECT_TRUE(os_take_break(os));
  EXPECT_FALSE(os_break_pending(os));

  os_restore_break(os);
  // With the handler removed, SIGINT has its default action again and ends the program.
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace zent
