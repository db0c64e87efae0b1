// The SET instruction's work on the settings, and the 120-byte settings block.
#include <cstring>

#include "commands/settings_set.h"
#include "security/passwords.h"
#include "tests/values/formats/formats_fixture.h"

namespace zent::testing {
namespace {

// The operand byte of SET: group, item, bit 0.
constexpr uint8_t set_op(int group, int item, bool bit0) { return uint8_t(group * 32 + item * 2 + (bit0 ? 1 : 0)); }

// Runs SET operand bytes through apply_set and checks the setting, the pending error and the
// "changed" answer, then moves settings between an engine and its 120-byte block. The two halves
// meet in the change marks: an accepted SET of a stored setting marks its field, settings_store
// with false writes just the marked fields, and settings_load clears the marks. Tests that change
// several settings depend on the order, since DELIMIT and the currency convention are checked
// against each other.
class SettingsTest : public FormatsTest {
 protected:
  ValueRef text(std::string_view s) { return make_text(e, s); }
  ValueRef integer(int32_t v) { return make_integer(e, v); }
  ValueRef dbl(double v) { return make_double(e, v); }
  ValueRef date(int32_t day) {
    uint8_t p[4];
    wr32(p, uint32_t(day));
    return temp_new(e, T_DATE, p, 0);
  }
  // SET with its operands; the pending error afterwards (a stale one is set first so
  // that a successful SET shows by clearing it).
  int set(uint8_t b, std::vector<ValueRef> operands = {}, bool* changed = nullptr) {
    e.vm.pending_error = 9999;
    const bool c = apply_set(e, b, operands);
    if (changed) *changed = c;
    return e.vm.pending_error;
  }
};

TEST_F(SettingsTest, OperandCounts) {
  // In group 1, bit 0 tells whether a value follows. In group 2 it is the switch position itself,
  // so no operand is taken. In group 3 the count depends on the item: the currency takes three
  // operands, a picture or a sequence one.
  EXPECT_EQ(set_operand_count(set_op(1, 2, true)), 1);
  EXPECT_EQ(set_operand_count(set_op(1, 2, false)), 0);
  EXPECT_EQ(set_operand_count(set_op(2, 3, true)), 0);
  EXPECT_EQ(set_operand_count(set_op(3, 2, false)), 3);
  EXPECT_EQ(set_operand_count(set_op(3, 3, true)), 1);
  EXPECT_EQ(set_operand_count(set_op(3, 4, false)), 1);
  EXPECT_EQ(set_operand_count(set_op(3, 5, false)), 0);
  EXPECT_EQ(set_operand_count(set_op(3, 6, true)), 0);
  EXPECT_EQ(set_operand_count(set_op(4, 1, true)), 1);
}

TEST_F(SettingsTest, CharactersAndTheDecimalPointClash) {
  bool changed = false;
  // Only the first character of the text is used, so "'x" sets the single quote.
  EXPECT_EQ(set(set_op(1, 4, true), {text("'x")}, &changed), 0);
  EXPECT_EQ(e.values.fmt.quotes, '\'');
  EXPECT_TRUE(changed);
  EXPECT_EQ(set(set_op(1, 7, false), {}, &changed), 0);
  EXPECT_EQ(e.values.fmt.many, 0) << "no value: no character";
  EXPECT_TRUE(changed) << "every group 1 character counts";
  EXPECT_EQ(set(set_op(1, 6, true), {generic_null(e)}), 0);
  EXPECT_EQ(e.values.fmt.single, 0) << "a null is no character either";

  // DELIMIT may not be the currency decimal point, nor the currency convention make it so.
  EXPECT_EQ(set(set_op(1, 2, true), {text(".")}, &changed), 398);
  EXPECT_FALSE(changed);
  EXPECT_EQ(e.values.fmt.delimit, ',');
  // The same clash from the other side: DELIMIT is still ',', which convention A would make the
  // decimal character. The whole SET is refused before anything is stored, so neither "DM" nor the
  // convention gets in.
  EXPECT_EQ(set(set_op(3, 2, false), {text("DM"), integer(2), text("A")}), 398);
  EXPECT_EQ(e.values.fmt.punctuation, kPunctB);
  EXPECT_EQ(e.values.fmt.currency_symbol, "$");
  // With DELIMIT moved to ';', the comma is free and convention A can be accepted next.
  EXPECT_EQ(set(set_op(1, 2, true), {text(";")}), 0);
  // Bit 0 puts the symbol behind the amount. The symbol is cut to four characters, "DMARK" to
  // "DMAR", and the letter of the convention may be in lower case.
  EXPECT_EQ(set(set_op(3, 2, true), {text("DMARK"), integer(30), text("a")}, &changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(e.values.fmt.currency_symbol, "DMAR");
  EXPECT_TRUE(e.values.fmt.currency_suffix);
  EXPECT_EQ(e.values.currency_places, 0) << "decimals outside 0..23 become 0";
  EXPECT_EQ(e.values.fmt.punctuation, kPunctA);
  // The number of places may also come as text: "4" is converted to 4.
  EXPECT_EQ(set(set_op(3, 2, false), {text("$"), text("4"), text("?")}), 0);
  EXPECT_EQ(e.values.fmt.punctuation, kPunctB) << "another letter counts as B";
  EXPECT_EQ(e.values.currency_places, 4);
}

TEST_F(SettingsTest, Switches) {
  struct Case { int item; bool* flag; };
  Settings& s = e.values.settings;
  // Each row ties an item number to the flag it must move, so a mix-up of two items shows as a
  // wrong flag.
  const Case cases[] = {
      {1, &e.values.fmt.autoskip}, {2, &e.console.bell},     {3, &e.values.fmt.case_sensitive},
      {4, &s.catalog_flush},       {5, &s.load_echo},        {6, &e.vm.esc_check},
      {7, &e.vm.show_messages},    {8, &s.multi_user},       {9, &e.values.fmt.reverse},
      {10, &s.rules_check},        {11, &s.temp_beside_db},  {12, &e.values.null_as_zero},
      {13, &s.row_headings},       {14, &s.unused_switch},
  };
  for (const Case& c : cases) {
    // Off comes first and on second, so both positions are tested whatever the default of the
    // switch is.
    EXPECT_EQ(set(set_op(2, c.item, true)), 0) << c.item;
    EXPECT_FALSE(*c.flag) << "bit 0 set is off: item " << c.item;
    bool changed = false;
    EXPECT_EQ(set(set_op(2, c.item, false), {}, &changed), 0) << c.item;
    EXPECT_TRUE(*c.flag) << "bit 0 clear is on: item " << c.item;
    // Just these five switches report a change. The others take effect in the engine but give the
    // next save nothing to write.
    const bool stored = c.item == 1 || c.item == 2 || c.item == 3 || c.item == 9 || c.item == 12;
    EXPECT_EQ(changed, stored) << c.item;
  }
}

TEST_F(SettingsTest, FormatsPasswordAndConflictMode) {
  EXPECT_EQ(set(set_op(3, 3, false), {text("\"WWW DD.MM.YYYY\"")}), 0);
  EXPECT_EQ(e.values.fmt.date_picture, "WWW DD.MM.YYYY") << "the quotes are removed";
  // A picture that is too long is cut, not refused.
  EXPECT_EQ(set(set_op(3, 3, false), {text(std::string(40, 'D'))}), 0);
  EXPECT_EQ(e.values.fmt.date_picture.size(), kDatePictureMax);
  // Only the order of the letters Y, M and D counts; the dashes are skipped. The run of four Y
  // asks for a four-digit year.
  EXPECT_EQ(set(set_op(3, 3, true), {text("yyyy-mm-dd")}), 0);
  EXPECT_EQ(std::string(e.values.fmt.date_seq.order.data(), 3), "YMD");
  EXPECT_TRUE(e.values.fmt.date_seq.four_digit_year);
  // The time picture is cut to 20 characters, which ends this one in the middle of "than".
  EXPECT_EQ(set(set_op(3, 4, false), {text("HH.MM AP and more than twenty")}), 0);
  EXPECT_EQ(e.values.fmt.time_picture, "HH.MM AP and more th");
  // Letters that name no time part are passed over, so "and" adds nothing and S, M, H remain.
  EXPECT_EQ(set(set_op(3, 4, true), {text("s, m and h")}), 0);
  EXPECT_EQ(std::string(e.values.fmt.time_seq.order.data(), 3), "SMH");

  // The USER arrives as a scrambled literal; above 8 characters it is refused (198).
  auto literal = [&](std::string_view clear) {
    std::string s;
    // Scrambling depends on the key and on the position of the character, so the index has to be
    // passed along with each one.
    for (size_t i = 0; i < clear.size(); ++i) s += char(scramble_char(password_key(e), i, uint8_t(clear[i])));
    return s;
  };
  bool changed = true;
  EXPECT_EQ(set(set_op(3, 5, true), {text(literal("sesame"))}, &changed), 0);
  EXPECT_FALSE(changed) << "the password is no stored setting";
  EXPECT_EQ(current_user(e), "sesame");
  EXPECT_EQ(set(set_op(3, 5, true), {text(literal("open sesame"))}), 198);
  EXPECT_EQ(current_user(e), "sesame") << "a refused USER leaves the old one";
  // With bit 0 clear the item takes no operand and removes the user; current_user then answers
  // "NONE".
  EXPECT_EQ(set(set_op(3, 5, false)), 0);
  EXPECT_FALSE(e.values.settings.user.given());
  EXPECT_EQ(current_user(e), "NONE");
  // Here bit 0 set means on, the opposite of the switches in group 2.
  EXPECT_EQ(set(set_op(3, 6, true)), 0);
  EXPECT_TRUE(e.values.settings.conflict_report);
  EXPECT_EQ(set(set_op(3, 6, false)), 0);
  EXPECT_FALSE(e.values.settings.conflict_report);
}

TEST_F(SettingsTest, NumbersAndTheirRefusals) {
  // Out of range on either side, unreadable text and a missing operand all give the same message,
  // and the old value of 20 stays through all four.
  EXPECT_EQ(set(set_op(4, 1, true), {integer(-1)}), 747);
  EXPECT_EQ(set(set_op(4, 1, true), {integer(32768)}), 747);
  EXPECT_EQ(set(set_op(4, 1, true), {text("abc")}), 747);
  EXPECT_EQ(set(set_op(4, 1, false)), 747);
  EXPECT_EQ(e.console.page_lines, 20);
  EXPECT_EQ(set(set_op(4, 1, true), {text("32767")}), 0);
  EXPECT_EQ(e.console.page_lines, 32767);

  EXPECT_EQ(set(set_op(4, 5, true), {integer(39)}), 207);
  EXPECT_EQ(set(set_op(4, 5, true), {integer(257)}), 207);
  EXPECT_EQ(e.console.page_width, 79);
  // The fraction is cut off, not rounded: 132.7 gives 132.
  EXPECT_EQ(set(set_op(4, 5, true), {dbl(132.7)}), 0);
  EXPECT_EQ(e.console.page_width, 132);

  bool changed = false;
  // A tolerance must not be negative. Operands that give no number are turned into -1 and so fail
  // the same check, which is why text, a null and a date all end in 732.
  EXPECT_EQ(set(set_op(4, 3, true), {dbl(-0.5)}), 732);
  EXPECT_EQ(set(set_op(4, 3, true), {text("abc")}), 732);
  EXPECT_EQ(set(set_op(4, 3, true), {null_of(e, T_REAL)}), 732);
  EXPECT_EQ(set(set_op(4, 3, true), {date(2186892)}), 732) << "other types count as -1";
  EXPECT_EQ(set(set_op(4, 3, true), {dbl(1e300)}), 732) << "too large for a REAL";
  EXPECT_TRUE(e.values.tolerance_zero);
  EXPECT_EQ(set(set_op(4, 3, true), {text("0.001")}, &changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_FLOAT_EQ(e.values.tolerance, 0.001f);
  // tolerance_zero has to follow the tolerance in both directions: it goes off with 0.001 and
  // comes on again with 0.
  EXPECT_FALSE(e.values.tolerance_zero);
  EXPECT_EQ(set(set_op(4, 3, true), {integer(0)}), 0);
  EXPECT_TRUE(e.values.tolerance_zero);

  // The wait is kept in steps, two for each unit given, so 5 becomes 10. A negative value counts
  // as 0 instead of being refused, and a large one stops at 32766, which is twice 16383.
  EXPECT_EQ(set(set_op(4, 4, true), {integer(5)}), 0);
  EXPECT_EQ(e.values.settings.lock_wait_steps, 10);
  EXPECT_EQ(set(set_op(4, 4, true), {integer(-3)}), 0);
  EXPECT_EQ(e.values.settings.lock_wait_steps, 0);
  EXPECT_EQ(set(set_op(4, 4, true), {integer(1000000)}), 0);
  EXPECT_EQ(e.values.settings.lock_wait_steps, 32766) << "kept within 16 bits";

  // The null text keeps four characters, the size of its field in the block.
  EXPECT_EQ(set(set_op(4, 2, true), {text("nothing")}), 0);
  EXPECT_EQ(e.values.null_text, "noth");
}

TEST_F(SettingsTest, UnknownItemsChangeNothing) {
  for (uint8_t b : {set_op(0, 1, true), set_op(1, 9, true), set_op(2, 15, false), set_op(3, 1, false),
                    set_op(4, 7, true), set_op(5, 1, false), set_op(7, 15, true)}) {
    // The operand list has the length set_operand_count announces, so that the unknown item alone
    // decides the outcome. The stale 9999 must survive: an unknown item does not even clear the
    // pending error.
    std::vector<ValueRef> operands(size_t(set_operand_count(b)), text("x"));
    bool changed = true;
    EXPECT_EQ(set(b, operands, &changed), 9999) << int(b);
    EXPECT_FALSE(changed);
  }
}

// ---- the settings block ---------------------------------------------------------------

std::string field(const uint8_t* block, size_t at, size_t n) { return std::string(reinterpret_cast<const char*>(block + at), n); }

TEST_F(SettingsTest, DefaultBlockLayout) {
  uint8_t block[kSettingsBlockSize];
  // The offsets are written out as numbers on purpose of the check: moving a field breaks the
  // reading of blocks already saved. Single characters take 16 bits each, and texts are filled up
  // with blanks.
  settings_default_block(block);
  EXPECT_EQ(rd16(block + 0), 0);     // CASE
  EXPECT_EQ(rd16(block + 2), 1);     // BELL
  EXPECT_EQ(rd16(block + 6), 1);     // REVERSE
  EXPECT_EQ(rdf32(block + 8), 0.0f);
  EXPECT_EQ(rd16(block + 12), ' ');
  EXPECT_EQ(rd16(block + 14), ',');
  EXPECT_EQ(rd16(block + 16), '$');
  EXPECT_EQ(rd16(block + 18), ';');
  EXPECT_EQ(rd16(block + 20), '"');
  EXPECT_EQ(rd16(block + 22), '+');
  EXPECT_EQ(field(block, 24, 4), "-0- ");
  EXPECT_EQ(field(block, 28, 30), "MM/DD/YY" + std::string(22, ' '));
  // These three fields give the places of day, month and year in the sequence, not the letters
  // themselves: 2, 1, 3 means month, day, year.
  EXPECT_EQ(rd16(block + 58), 2);    // day second
  EXPECT_EQ(rd16(block + 60), 1);    // month first
  EXPECT_EQ(rd16(block + 62), 3);    // year third
  EXPECT_EQ(field(block, 64, 20), "HH:MM:SS" + std::string(12, ' '));
  EXPECT_EQ(rd16(block + 84), 1);
  EXPECT_EQ(rd16(block + 88), 3);
  EXPECT_EQ(field(block, 90, 4), "$   ");
  EXPECT_EQ(rd16(block + 94), 2);
  EXPECT_EQ(rd16(block + 96), 1);
  EXPECT_EQ(rd16(block + 98), 0);
  EXPECT_EQ(rd16(block + 100), 2);
  EXPECT_EQ(rd16(block + 102), 0);
  EXPECT_EQ(field(block, 104, 16), std::string(16, '\0'));

  // A fresh engine's settings are exactly the defaults.
  uint8_t live[kSettingsBlockSize] = {};
  // With true every stored field is written, whatever the change marks say. The comparison then
  // covers the full block, including the zero bytes at its end.
  settings_store(e, live, true);
  EXPECT_EQ(std::memcmp(block, live, kSettingsBlockSize), 0);
}

TEST_F(SettingsTest, BlockRoundTrip) {
  // DELIMIT has to change first: convention C in the next line uses the decimal comma and would be
  // refused with 398 while DELIMIT is still ','.
  ASSERT_EQ(set(set_op(1, 2, true), {text(";")}), 0);
  ASSERT_EQ(set(set_op(3, 2, true), {text("Fr"), integer(3), text("C")}), 0);
  ASSERT_EQ(set(set_op(3, 3, false), {text("DD.MM.YYYY")}), 0);
  ASSERT_EQ(set(set_op(3, 3, true), {text("DDMMYYYY")}), 0);
  ASSERT_EQ(set(set_op(3, 4, true), {text("MS")}), 0);
  ASSERT_EQ(set(set_op(4, 2, true), {text("nil")}), 0);
  ASSERT_EQ(set(set_op(4, 3, true), {text("0,25")}), 0) << "convention C: the decimal character is ','";
  ASSERT_EQ(set(set_op(2, 2, true)), 0);   // BELL off
  ASSERT_EQ(set(set_op(2, 3, false)), 0);  // CASE on
  ASSERT_EQ(set(set_op(2, 12, false)), 0); // null_as_zero on
  uint8_t block[kSettingsBlockSize];
  settings_default_block(block);
  settings_store(e, block, true);
  // Four digits are marked by adding 10 to the place of the year: 3 + 10 = 13.
  EXPECT_EQ(rd16(block + 62), 13) << "the year third, written with four digits";

  Engine other;
  ASSERT_TRUE(values_init(other, StoreSizes{}));
  settings_load(other, block);
  const FormatSettings& f = other.values.fmt;
  EXPECT_EQ(f.delimit, ';');
  EXPECT_EQ(f.currency_symbol, "Fr");
  EXPECT_TRUE(f.currency_suffix);
  EXPECT_EQ(f.punctuation, kPunctC);
  EXPECT_EQ(other.values.currency_places, 3);
  EXPECT_EQ(f.date_picture, "DD.MM.YYYY");
  EXPECT_EQ(std::string(f.date_seq.order.data(), f.date_seq.count), "DMY");
  EXPECT_TRUE(f.date_seq.four_digit_year);
  // Only two time parts were given, so the count decides how much of the order array is valid.
  EXPECT_EQ(std::string(f.time_seq.order.data(), f.time_seq.count), "MS");
  EXPECT_EQ(other.values.null_text, "nil");
  EXPECT_FLOAT_EQ(other.values.tolerance, 0.25f);
  EXPECT_FALSE(other.values.tolerance_zero);
  EXPECT_FALSE(other.console.bell);
  EXPECT_TRUE(f.case_sensitive);
  EXPECT_TRUE(other.values.null_as_zero);
  uint8_t again[kSettingsBlockSize];
  // Starting from a copy, any byte that settings_store writes differently from the first engine
  // shows up in the comparison.
  std::memcpy(again, block, sizeof again);
  settings_store(other, again, true);
  EXPECT_EQ(std::memcmp(block, again, kSettingsBlockSize), 0);
}

TEST_F(SettingsTest, SavingWritesOnlyChangedFields) {
  uint8_t block[kSettingsBlockSize];
  // The fill value shows which bytes were written: anything still 0xAA was left alone.
  std::memset(block, 0xAA, sizeof block);
  // The marks are set by hand here. They stand for bytes 0 to 1 (CASE) and 24 to 27 (the null
  // text), the two ranges the loop skips.
  e.values.settings.changed = kStoredCase | kStoredNull;
  set_null_text(e, "xy");
  settings_store(e, block, false);
  for (size_t i = 0; i < kSettingsBlockSize; ++i) {
    if (i < 2 || (i >= 24 && i < 28)) continue;
    ASSERT_EQ(block[i], 0xAA) << "byte " << i;
  }
  EXPECT_EQ(rd16(block), 0);
  EXPECT_EQ(field(block, 24, 4), "xy  ");
  settings_load(e, block);
  EXPECT_EQ(e.values.settings.changed, 0u) << "opening forgets earlier changes";
}

TEST_F(SettingsTest, SetMarksWhatTheNextSaveWrites) {
  uint8_t block[kSettingsBlockSize];
  settings_default_block(block);
  // Loading clears the marks, so what is found at the end comes from the SETs below alone.
  settings_load(e, block);  // a database was opened
  ASSERT_EQ(set(set_op(2, 3, false)), 0);                       // CASE on: stored
  ASSERT_EQ(set(set_op(4, 1, true), {integer(50)}), 0);         // page lines: not stored
  ASSERT_EQ(set(set_op(1, 2, true), {text(".")}), 398);         // refused: not marked
  ASSERT_EQ(set(set_op(3, 3, false), {text("YYYY-MM-DD")}), 0);  // DATE FORMAT
  // An exact comparison: a mark for the page lines or for the refused DELIMIT would fail it as
  // well.
  EXPECT_EQ(e.values.settings.changed, kStoredCase | kStoredDateFormat);
  uint8_t saved[kSettingsBlockSize];
  std::memset(saved, 0xAA, sizeof saved);
  settings_store(e, saved, false);
  EXPECT_EQ(rd16(saved), 1);
  EXPECT_EQ(field(saved, 28, 10), "YYYY-MM-DD");
  EXPECT_EQ(saved[14], 0xAA) << "DELIMIT was not changed";
}

TEST_F(SettingsTest, BadBlockGivesSoundSettings) {
  // 0xFF makes the 16-bit fields -1 and the tolerance a NaN, 0x00 makes every place and character
  // zero, and 0x7F gives numbers far above their limits, such as 32639 decimal places.
  for (uint8_t fill : {uint8_t(0xFF), uint8_t(0x00), uint8_t(0x7F)}) {
    uint8_t block[kSettingsBlockSize];
    std::memset(block, fill, sizeof block);
    settings_load(e, block);
    const FormatSettings& f = e.values.fmt;
    EXPECT_LE(f.date_picture.size(), kDatePictureMax);
    EXPECT_LE(f.currency_symbol.size(), kCurrencySymbolMax);
    EXPECT_GE(e.values.currency_places, 0);
    EXPECT_LE(e.values.currency_places, kCurrencyPlacesMax);
    EXPECT_GE(f.punctuation, kPunctA);
    EXPECT_LE(f.punctuation, kPunctC);
    EXPECT_TRUE(e.values.tolerance >= 0.0f) << "not NaN, not negative";
    EXPECT_LE(f.date_seq.count, 3);
    // Display and reading work whatever the block held.
    format_date(e, day_number(1988, 7, 4), 0);
    format_time(e, 3600, 0);
    uint8_t p[8];
    read_as(e, "7/4/88", T_DATE, p);
    read_as(e, "1.50", T_CURRENCY, p);
  }
  // Places that repeat or skip give the default order.
  uint8_t block[kSettingsBlockSize];
  settings_default_block(block);
  // Day and month now both claim place 1 and nobody has place 2, so the sequence cannot be built.
  wr16(block + 58, 1);
  wr16(block + 60, 1);
  settings_load(e, block);
  EXPECT_EQ(std::string(e.values.fmt.date_seq.order.data(), 3), "MDY");
  // Here only the day has a place, the third, with nothing in the first two.
  wr16(block + 58, 3);
  wr16(block + 60, 0);
  wr16(block + 62, 0);
  settings_load(e, block);
  EXPECT_EQ(std::string(e.values.fmt.date_seq.order.data(), 3), "MDY");
}

}  // namespace
}  // namespace zent::testing
