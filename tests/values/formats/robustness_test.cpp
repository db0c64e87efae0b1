// Arbitrary bytes through every reader, arbitrary payloads and settings through every
// display: nothing crashes, reads out of bounds or breaks a width.
#include <random>

#include "tests/values/formats/formats_fixture.h"

namespace zent::testing {
namespace {

// Feeds random text to the readers and random payloads, pictures and settings to format_field, and
// checks only what must hold for any input. The generators have fixed seeds, so a failing round
// comes back in the next run.
class RobustnessTest : public FormatsTest {};

std::string random_text(std::mt19937& rng) {
  static const std::string kAlphabet = "0123456789/-.:,$ +eEaApPmMbBcCdDjJuUlL*?\xFF\x7F";
  std::string s(rng() % 24, ' ');
  // One character in four is any byte at all; the others come from characters the formats use, so
  // that some texts get past the first checks.
  for (char& c : s) c = rng() % 4 == 0 ? char(rng() % 256) : kAlphabet[rng() % kAlphabet.size()];
  return s;
}

TEST_F(RobustnessTest, ReadersTakeAnyText) {
  std::mt19937 rng(12345);
  const char* sequences[] = {"MDY", "DMY", "YMD", "MMDDYYYY", "D", ""};
  for (int i = 0; i < 20000; ++i) {
    e.values.fmt.date_seq = parse_date_sequence(sequences[i % 6]);
    // The date sequence changes with each text and the time sequence choice only every six, so the
    // two do not move in step.
    e.values.fmt.time_seq = parse_time_sequence(sequences[(i / 6) % 6][0] == 'M' ? "HMS" : "SH");
    e.values.fmt.punctuation = uint8_t(1 + i % 3);
    e.values.currency_places = i % 24;
    const std::string text = random_text(rng);
    for (int16_t t : {T_INTEGER, T_REAL, T_DATE, T_TIME, T_CURRENCY, T_DOUBLE}) {
      uint8_t p[8] = {};
      const ReadResult r = read_as(e, text, t, p);
      if (!r.accepted()) continue;
      ASSERT_EQ(r.bytes, fixed_width(t)) << text;
      if (t == T_DATE) {
        ASSERT_GE(weekday(rd32s(p)), 0) << "an accepted date exists: " << text;
      }
      if (t == T_TIME) {
        ASSERT_TRUE(rd32s(p) >= 0 && rd32s(p) < 86400) << text;
      }
    }
    DatePattern dp;
    // The patterns are not looked at; these calls only have to return for any text.
    read_date_pattern(e, text, dp);
    TimePattern tp;
    read_time_pattern(e, text, tp);
  }
}

TEST_F(RobustnessTest, DisplayKeepsWidthsForAnyPayload) {
  std::mt19937 rng(54321);
  for (int i = 0; i < 20000; ++i) {
    e.values.fmt.date_picture = random_text(rng).substr(0, kDatePictureMax);
    e.values.fmt.time_picture = random_text(rng).substr(0, kTimePictureMax);
    e.values.fmt.punctuation = uint8_t(1 + i % 3);
    e.values.fmt.currency_suffix = i % 2 == 0;
    e.values.currency_places = i % 24;
    uint8_t p[8];
    for (uint8_t& b : p) b = uint8_t(rng());
    // Widths run from -20 to 20. Width 0 is shown too, but no length is checked for it.
    const int width = int(rng() % 41) - 20;
    for (int16_t t : {T_INTEGER, T_REAL, T_DATE, T_TIME, T_CURRENCY, T_DOUBLE}) {
      const ValueRef v = temp_new(e, t, p, 0);
      const std::string s = format_field(e, v, width);
      // Without the release, 20000 rounds of six types would leave 120000 temporaries in the
      // store.
      temp_release(e, v);
      if (width > 0) {
        ASSERT_EQ(s.size(), size_t(width)) << t;
      } else if (width < 0) {
        ASSERT_LE(s.size(), size_t(-width)) << t;
      }
    }
  }
}

}  // namespace
}  // namespace zent::testing
