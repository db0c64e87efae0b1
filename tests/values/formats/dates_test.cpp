// DATE and TIME display through pictures and widths, and their readers.
#include "tests/values/formats/formats_fixture.h"

namespace zent::testing {
namespace {

// Checks DATE and TIME in both directions: pictures and widths turn day numbers and seconds into
// text, and the readers turn text back. The tests steer the engine through e.values.fmt, where
// picture, sequence and wildcard settings stay in force until the test changes them again. Reading
// has three outcomes, accepted, refused and uncertain, which the fixture's read helpers fold into
// one string per case. The last test covers patterns, whose wild components match any value.
class DatesTest : public FormatsTest {};

struct PictureCase {
  const char* picture;
  int y, m, d;
  const char* shown;
};

// Elements are recognised in either case, and what is not an element is copied. In "YYY" the first
// two letters become 88 and the third stays, giving "88Y". A BC year is shown without its minus
// sign, so only CC tells it from an AD year.
TEST_F(DatesTest, DatePictures) {
  const PictureCase cases[] = {
      {"MM/DD/YY", 1988, 7, 4, "07/04/88"},
      {"WWW+, MMM+ DD, YYYY", 1988, 7, 4, "Monday, July 04, 1988"},
      {"www mmm dd yyyy", 1988, 7, 4, "Mon Jul 04 1988"},
      {"DD.MM.YYYY CC", 44, 3, 15, "15.03.0044 AD"},
      {"DD.MM.YYYY CC", -44, 3, 15, "15.03.0044 BC"},
      {"YY-MM-DD", 2005, 1, 9, "05-01-09"},
      {"MMMM", 1988, 9, 4, "SepM"},               // three M are the name, the fourth is kept
      {"MMM+", 1988, 9, 4, "September"},
      {"DD DD MM MM", 1988, 9, 4, "04 DD 09 MM"},  // each element once
      {"YYY", 1988, 9, 4, "88Y"},
      {"D/M/Y", 1988, 9, 4, "D/M/Y"},             // single letters are copied
      {"WW+", 1988, 9, 4, "WW+"},
      {"Date: DD", 1999, 12, 31, "Date: 31"},      // "a" and "e" are copied, "t" too
      {"", 1988, 9, 4, ""},
  };
  for (const PictureCase& c : cases) {
    e.values.fmt.date_picture = c.picture;
    EXPECT_EQ(show_date(c.y, c.m, c.d), c.shown) << c.picture;
  }
}

TEST_F(DatesTest, DateWidthsAndStars) {
  EXPECT_EQ(show_date(1988, 7, 4, 10), "07/04/88  ");
  EXPECT_EQ(show_date(1988, 7, 4, -10), "07/04/88");
  EXPECT_EQ(show_date(1988, 7, 4, 8), "07/04/88");
  // A date that does not fit is replaced by stars entirely; it is not shortened the way a currency
  // amount is.
  EXPECT_EQ(show_date(1988, 7, 4, 6), "******");
  EXPECT_EQ(show_date(1988, 7, 4, -6), "******");
  // Day numbers that arithmetic can reach but no date has: the field is stars.
  for (int32_t n : {0, -5, kLastDay + 1, int32_t(0x7FFFFFFE)}) {
    // With width 0 the stars take the length of the default picture, 8.
    EXPECT_EQ(format_date(e, n, 0), "********") << n;
    EXPECT_EQ(format_date(e, n, 3), "***") << n;
    EXPECT_EQ(format_date(e, n, 10), "**********") << n;
  }
  // A long month name needs more than the picture's length: shown in full by default.
  e.values.fmt.date_picture = "MMM+ DD";
  // The result has 12 characters although the picture has 7. Width 0 lets it grow, while asking
  // for 7 outright gives stars, even though 7 is also what default_width reports.
  EXPECT_EQ(show_date(1988, 9, 4), "September 04");
  EXPECT_EQ(show_date(1988, 9, 4, 7), "*******");
  EXPECT_EQ(default_width(e, T_DATE), 7);
  // The year between 1 BC and 1 AD is shown as year 0, before Christ.
  e.values.fmt.date_picture = "DD/MM/YYYY CC";
  // valid_date refuses year 0, but the day count includes that year, so a day number can still
  // fall in it and must be displayable.
  EXPECT_EQ(show_date(0, 6, 1), "01/06/0000 BC");
}

// The time is given in seconds since midnight.
struct TimePictureCase {
  const char* picture;
  int32_t seconds;
  const char* shown;
};

// The element that opens the picture shows its leading zero as a blank: 61 seconds in "MM:SS" is "
// 1:01". After a leading AP the hour is no longer first and keeps it, "PM 03". An AP anywhere
// switches to the 12-hour clock, in which hour 0 is 12.
TEST_F(DatesTest, TimePictures) {
  const TimePictureCase cases[] = {
      {"HH:MM:SS", 9 * 3600 + 5 * 60, " 9:05:00"},
      {"HH:MM:SS", 13 * 3600 + 5 * 60 + 9, "13:05:09"},
      {"HH:MM AP", 13 * 3600 + 5 * 60, " 1:05 PM"},
      {"HH:MM AP", 0, "12:00 AM"},
      {"HH:MM AP", 12 * 3600 + 30 * 60, "12:30 PM"},
      {"HH:MM AP", 11 * 3600 + 59 * 60, "11:59 AM"},
      {"hh.mm", 23 * 3600 + 59 * 60, "23.59"},
      {"MM:SS", 61, " 1:01"},
      {"AP HH", 15 * 3600, "PM 03"},                // the hour follows a leading AP too
      {"at HH", 15 * 3600, "at 15"},
  };
  for (const TimePictureCase& c : cases) {
    e.values.fmt.time_picture = c.picture;
    EXPECT_EQ(format_time(e, c.seconds, 0), c.shown) << c.picture << " " << c.seconds;
  }
  // The loop left its last picture in place, so the default one is put back for the width checks.
  e.values.fmt.time_picture = "HH:MM:SS";
  EXPECT_EQ(format_time(e, 3600, 10), " 1:00:00  ");
  EXPECT_EQ(format_time(e, 3600, 5), "*****");
  // Valid times run from 0 to 86399; 86400 is already the next day.
  for (int32_t s : {-1, 86400, int32_t(0x7FFFFFFE)}) EXPECT_EQ(format_time(e, s, 0), "********") << s;
}

// Also used for times, where `expect` is "HH:MM:SS".
struct DateReadCase {
  const char* text;
  const char* expect;  // "Y-M-D", "refused" or "uncertain"
};

TEST_F(DatesTest, DateReaderDefaultSequence) {
  const DateReadCase cases[] = {
      {"7/4/88", "1988-7-4"},
      {"  07-04-1988", "1988-7-4"},
      {"12/31/9999", "9999-12-31"},
      {"2/29/1900", "refused"},
      {"2/29/2000", "2000-2-29"},
      {"1/5/05", "1905-1-5"},
      {"1/5/005", "5-1-5"},          // three digits: no century added
      {"070488", "1988-7-4"},        // six digits
      {" 070488 ", "1988-7-4"},
      {"7.4.88", "uncertain"},
      {"7 4 88", "uncertain"},
      {"7//4/88", "uncertain"},
      {"12", "uncertain"},           // a single number
      {"7/4", "1990-7-4"},           // the current year
      {"Jul 4 88", "1988-7-4"},      // a month name removes the uncertainty
      {"july 4, 1988", "1988-7-4"},
      {"SEPT.9.88", "1988-9-9"},
      {"Ju 4 88", "refused"},        // fewer than three letters
      {"Julyish 4 88", "refused"},
      {"Jul", "1990-7-1"},
      {"13/1/88", "refused"},
      {"1/32/88", "refused"},
      {"4/31/88", "refused"},
      {"0/1/88", "refused"},
      {"1/0/88", "refused"},
      {"1/1/10000", "refused"},
      {"1/1/88 AD", "1988-1-1"},
      {"1/1/88ad", "1988-1-1"},
      {"3/15/44 BC", "-44-3-15"},    // BC: no century added
      {"3/15/3999 bc", "-3999-3-15"},
      {"3/15/4000 BC", "refused"},
      {"1/1/0 BC", "refused"},       // the year between 1 BC and 1 AD
      {"1/1/88 XX", "refused"},
      {"1/1/88/", "refused"},
      {"1/1/88 A", "refused"},
      {"7/4/88x", "refused"},
      {"", "uncertain"},
      {"/", "refused"},
  };
  for (const DateReadCase& c : cases) EXPECT_EQ(read_date_text(c.text), c.expect) << "'" << c.text << "'";
}

// The sequence sets the order of the parts and whether a century is added: with YYYY, "05" is the
// year 5, with YY or a single Y, 88 is 1988. Separators in the sequence do not bind the text:
// "Y-M-D" reads "88/Jul/4".
TEST_F(DatesTest, DateReaderFollowsTheSequence) {
  struct Case {
    const char* sequence;
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      {"MMDDYYYY", "1/5/05", "5-1-5"},
      {"MMDDYYYY", "1/5/0000", "refused"},     // year 0 does not exist
      {"MMDDYYYY", "010505", "5-1-5"},
      {"dd.mm.yy", "4/7/88", "1988-7-4"},
      {"DMY", "31-12-99", "1999-12-31"},
      {"YMD", "88/7/4", "1988-7-4"},
      {"Y-M-D", "88/Jul/4", "1988-7-4"},
      {"YMD", "880704", "1988-7-4"},
      {"MD", "7/4/88", "refused"},             // the year is not read: "/88" is left over
      {"MD", "7/4", "1990-7-4"},
  };
  for (const Case& c : cases) {
    // The setting is stored in parsed form, so each row parses its sequence before reading.
    e.values.fmt.date_seq = parse_date_sequence(c.sequence);
    EXPECT_EQ(read_date_text(c.text), c.expect) << c.sequence << " '" << c.text << "'";
  }
}

// Numbers too long for an integer must come out as refused, not wrap round into a plausible day,
// month or year.
TEST_F(DatesTest, DateReaderNeverOverflows) {
  EXPECT_EQ(read_date_text("99999999999999999999/1/1"), "refused");
  EXPECT_EQ(read_date_text("1/1/99999999999999999999"), "refused");
  EXPECT_EQ(read_date_text(std::string(5000, '/')), "refused");
  EXPECT_EQ(read_date_text(std::string(5000, '1')), "refused");
}

// 12 AM is hour 0 and 12 PM stays 12; other PM hours gain 12, so 1:05PM is 13:05.
TEST_F(DatesTest, TimeReader) {
  const DateReadCase cases[] = {
      {"10:30", "10:30:00"},
      {"  9.05.07 ", "09:05:07"},
      {"12:30 AM", "00:30:00"},
      {"12:30 pm", "12:30:00"},
      {"1:05PM", "13:05:00"},
      {"11:59:59 am", "11:59:59"},
      {"23:59:59", "23:59:59"},
      {"24:00", "refused"},
      {"10:60", "refused"},
      {"10:30:60", "refused"},
      {"10", "uncertain"},         // no separator: not a time
      {"10 PM", "uncertain"},
      {"10::30", "refused"},       // exactly one separator, else the rest is left over
      {"10:30:", "refused"},
      {"10:30 A", "refused"},
      {"10:30 AX", "refused"},
      {"10-30", "refused"},
      {":30", "refused"},
      {"", "refused"},
      {"10:30:15:20", "refused"},
      {"99999999999999:00", "refused"},
  };
  for (const DateReadCase& c : cases) EXPECT_EQ(read_time_text(c.text), c.expect) << "'" << c.text << "'";
  e.values.fmt.time_seq = parse_time_sequence("m:s");
  // With no hour in the sequence the first number is the minutes and the hour is 0.
  EXPECT_EQ(read_time_text("5:30"), "00:05:30");
  EXPECT_EQ(read_time_text("5:30:10"), "refused") << "only two components in the sequence";
}

TEST_F(DatesTest, PatternsMatchAnyValueInWildComponents) {
  DatePattern p;
  ASSERT_TRUE(read_date_pattern(e, "7/*/88", p).accepted());
  EXPECT_TRUE(p.any_day);
  EXPECT_TRUE(date_pattern_matches(p, day_number(1988, 7, 31)));
  // Only the day is wild; month and year must still agree, so 1 August fails.
  EXPECT_FALSE(date_pattern_matches(p, day_number(1988, 8, 1)));
  ASSERT_TRUE(read_date_pattern(e, "2/29/?", p).accepted()) << "any year allows 29 February";
  EXPECT_TRUE(date_pattern_matches(p, day_number(2000, 2, 29)));
  // With the year open, a day is accepted if some year has it; 30 February exists in none.
  EXPECT_FALSE(read_date_pattern(e, "2/30/?", p).accepted());
  int32_t n = 0;
  EXPECT_FALSE(read_date(e, "7/*/88", n).accepted()) << "no wildcards outside patterns";
  e.values.fmt.many = 0;
  EXPECT_FALSE(read_date_pattern(e, "7/*/88", p).accepted()) << "MANY set to no character";

  // The setting was cleared above, and the "?:30:*" pattern below needs the star as a wildcard
  // again.
  e.values.fmt.many = '*';
  TimePattern t;
  ASSERT_TRUE(read_time_pattern(e, "10:?", t).accepted());
  EXPECT_TRUE(time_pattern_matches(t, 10 * 3600 + 59 * 60));
  // A wild minute does not make the seconds wild: 10:59:00 matches and 10:59:01 does not.
  EXPECT_FALSE(time_pattern_matches(t, 10 * 3600 + 59 * 60 + 1)) << "the seconds not written are 0";
  EXPECT_FALSE(time_pattern_matches(t, 11 * 3600));
  ASSERT_TRUE(read_time_pattern(e, "?:30:*", t).accepted());
  EXPECT_TRUE(time_pattern_matches(t, 7 * 3600 + 30 * 60 + 12));
  EXPECT_FALSE(time_pattern_matches(t, 86400));
}

}  // namespace
}  // namespace zent::testing
