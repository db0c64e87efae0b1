// The 120-byte settings block of a database: the stored settings, 16-bit fields low
// byte first. The storage layer reads it when a database is opened and writes it back
// when the database is closed or its header saved.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "values/settings.h"

namespace zent {

namespace {

// Field offsets within the block.
constexpr size_t kCase = 0, kBell = 2, kAutoskip = 4, kReverse = 6, kTolerance = 8, kBlank = 12, kDelimit = 14,
                 kKeptWord = 16, kSemi = 18, kQuotes = 20, kPlus = 22, kNull = 24, kDatePicture = 28,
                 kDayPlace = 58, kMonthPlace = 60, kYearPlace = 62, kTimePicture = 64, kHourPlace = 84,
                 kMinutePlace = 86, kSecondPlace = 88, kSymbol = 90, kPunctuation = 94, kSymbolLength = 96,
                 kSymbolPlace = 98, kDecimals = 100, kNullAsZero = 102;
// The field runs from offset 24 up to the date picture at 28; a longer null text is cut.
constexpr size_t kNullField = 4;
constexpr int kFourDigitMark = 10;  // added to the year's place

// Fills the field with blanks, then lays the text over it without a terminator: "-0-" in four
// bytes becomes "-0- ". Text longer than the field is cut.
void put_padded(uint8_t* at, size_t width, std::string_view text) {
  std::memset(at, ' ', width);
  std::memcpy(at, text.data(), text.size() < width ? text.size() : width);
}

// Undoes put_padded, except that blanks which ended the original text are lost as well. A field of
// blanks gives an empty string.
std::string get_trimmed(const uint8_t* at, size_t width) {
  std::string s(reinterpret_cast<const char*>(at), width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// For the order M, D, Y the words written are 2, 1, 3: day is second, month first, year third.
// With a four-digit year the last word is 13. An absent component is written as 0.
void put_sequence(uint8_t* at, const Sequence& s, const char (&letters)[4], bool dates) {
  // The block lists the place of each component in a fixed order: day, month, year for
  // dates; hour, minute, second for times.
  for (int i = 0; i < 3; ++i) {
    int place = s.place_of(letters[i]);
    if (dates && letters[i] == 'Y' && s.four_digit_year) place += kFourDigitMark;
    wr16(at + 2 * size_t(i), uint16_t(place));
  }
}

// Rebuilds a sequence from its places; false when they do not form one (each place
// 0 = absent or 1..3, the places in use being 1..k without repetition).
bool get_sequence(const uint8_t* at, const char (&letters)[4], bool dates, Sequence& out) {
  // Built in a local, so that out is untouched when the places are refused.
  Sequence s;
  // A zero character marks a place that is still free; both checks below rely on it.
  std::array<char, 3> order{};
  int used = 0;
  for (int i = 0; i < 3; ++i) {
    int place = rd16s(at + 2 * size_t(i));
    // The mark is taken off before the range check: 13 becomes place 3 with a four-digit year.
    if (dates && letters[i] == 'Y' && place >= kFourDigitMark) {
      s.four_digit_year = true;
      place -= kFourDigitMark;
    }
    if (place == 0) continue;
    // Refuses a place outside 1..3 and a place used twice, such as 1, 1, 3. The range test must
    // come first, as it guards the index.
    if (place < 1 || place > 3 || order[size_t(place - 1)] != 0) return false;
    order[size_t(place - 1)] = letters[i];
    ++used;
  }
  // Finds gaps: places 1 and 3 alone make used 2, but the second slot is empty, so the sequence is
  // refused. Three zeros pass and give an empty sequence.
  for (int p = 0; p < used; ++p) {
    if (order[size_t(p)] == 0) return false;
  }
  s.order = order;
  s.count = uint8_t(used);
  out = s;
  return true;
}

// The word is read as signed, so values from 0x8000 up come out negative and take the fallback, as
// do those above 255. Zero is accepted and means no character.
uint8_t get_char(const uint8_t* at, uint8_t fallback) {
  const int16_t v = rd16s(at);
  return v >= 0 && v <= 255 ? uint8_t(v) : fallback;
}

// Decides for settings_store whether a field is written; `all` overrides the change bits.
bool changed(const Engine& e, bool all, uint32_t bit) { return all || (e.values.settings.changed & bit) != 0; }

}  // namespace

void settings_default_block(uint8_t* block) {
  // The case and autoskip switches get their default, off, from this fill alone, and the bytes
  // behind the last field stay zero.
  std::memset(block, 0, kSettingsBlockSize);
  FormatSettings f;
  // Bell, tolerance, null text and decimals have no member in FormatSettings, so their defaults
  // are spelled out in this function and must be changed here.
  wr16(block + kBell, 1);
  wr16(block + kReverse, 1);
  wrf32(block + kTolerance, 0.0f);
  wr16(block + kBlank, f.blank);
  wr16(block + kDelimit, f.delimit);
  wr16(block + kKeptWord, f.kept_word);
  wr16(block + kSemi, f.semi);
  wr16(block + kQuotes, f.quotes);
  wr16(block + kPlus, f.plus);
  put_padded(block + kNull, kNullField, "-0-");
  put_padded(block + kDatePicture, kDatePictureMax, f.date_picture);
  put_sequence(block + kDayPlace, f.date_seq, "DMY", true);
  put_padded(block + kTimePicture, kTimePictureMax, f.time_picture);
  put_sequence(block + kHourPlace, f.time_seq, "HMS", false);
  put_padded(block + kSymbol, kCurrencySymbolMax, f.currency_symbol);
  wr16(block + kPunctuation, f.punctuation);
  wr16(block + kSymbolLength, uint16_t(f.currency_symbol.size()));
  wr16(block + kSymbolPlace, 0);
  wr16(block + kDecimals, 2);
  wr16(block + kNullAsZero, 0);
}

// The engine is const here, so the change bits remain set after a store and a later one writes the
// same fields again; settings_load resets them. The values come from three places: the formats,
// the value store and the console's bell switch.
void settings_store(const Engine& e, uint8_t* block, bool all) {
  const FormatSettings& f = e.values.fmt;
  const ValueStore& v = e.values;
  if (changed(e, all, kStoredCase)) wr16(block + kCase, f.case_sensitive ? 1 : 0);
  if (changed(e, all, kStoredBell)) wr16(block + kBell, e.console.bell ? 1 : 0);
  if (changed(e, all, kStoredAutoskip)) wr16(block + kAutoskip, f.autoskip ? 1 : 0);
  if (changed(e, all, kStoredReverse)) wr16(block + kReverse, f.reverse ? 1 : 0);
  if (changed(e, all, kStoredTolerance)) wrf32(block + kTolerance, v.tolerance);
  if (changed(e, all, kStoredBlank)) wr16(block + kBlank, f.blank);
  if (changed(e, all, kStoredDelimit)) wr16(block + kDelimit, f.delimit);
  if (changed(e, all, kStoredKeptWord)) wr16(block + kKeptWord, f.kept_word);
  if (changed(e, all, kStoredSemi)) wr16(block + kSemi, f.semi);
  if (changed(e, all, kStoredQuotes)) wr16(block + kQuotes, f.quotes);
  if (changed(e, all, kStoredPlus)) wr16(block + kPlus, f.plus);
  if (changed(e, all, kStoredNull)) put_padded(block + kNull, kNullField, v.null_text);
  if (changed(e, all, kStoredDateFormat)) put_padded(block + kDatePicture, kDatePictureMax, f.date_picture);
  if (changed(e, all, kStoredDateSequence)) put_sequence(block + kDayPlace, f.date_seq, "DMY", true);
  if (changed(e, all, kStoredTimeFormat)) put_padded(block + kTimePicture, kTimePictureMax, f.time_picture);
  if (changed(e, all, kStoredTimeSequence)) put_sequence(block + kHourPlace, f.time_seq, "HMS", false);
  // One bit covers all five currency fields, so they are written together and cannot disagree in
  // the block.
  if (changed(e, all, kStoredCurrency)) {
    put_padded(block + kSymbol, kCurrencySymbolMax, f.currency_symbol);
    wr16(block + kPunctuation, f.punctuation);
    // The length is stored because padding hides blanks at the end of the symbol: "Fr " fills the
    // field like "Fr" does, but has length 3.
    wr16(block + kSymbolLength, uint16_t(f.currency_symbol.size()));
    wr16(block + kSymbolPlace, f.currency_suffix ? 1 : 0);
    wr16(block + kDecimals, uint16_t(v.currency_places));
  }
  if (changed(e, all, kStoredNullAsZero)) wr16(block + kNullAsZero, v.null_as_zero ? 1 : 0);
}

// Reads the fields in the layout settings_store writes and puts them straight into the engine. Any
// nonzero word turns a switch on; numbers, characters and sequences are checked before they are
// used.
void settings_load(Engine& e, const uint8_t* block) {
  FormatSettings& f = e.values.fmt;
  const FormatSettings defaults;
  f.case_sensitive = rd16(block + kCase) != 0;
  e.console.bell = rd16(block + kBell) != 0;
  f.autoskip = rd16(block + kAutoskip) != 0;
  f.reverse = rd16(block + kReverse) != 0;
  const float tolerance = rdf32(block + kTolerance);
  // NaN, infinity and negative numbers all become 0.
  set_tolerance(e, std::isfinite(tolerance) && tolerance >= 0.0f ? tolerance : 0.0f);
  f.blank = get_char(block + kBlank, defaults.blank);
  f.delimit = get_char(block + kDelimit, defaults.delimit);
  // Taken as a full 16-bit word without a range check, so that it can be written back unchanged.
  f.kept_word = rd16(block + kKeptWord);
  f.semi = get_char(block + kSemi, defaults.semi);
  f.quotes = get_char(block + kQuotes, defaults.quotes);
  f.plus = get_char(block + kPlus, defaults.plus);

  // A null text of blanks only keeps its blanks: it then means "blank is null".
  std::string null_text = get_trimmed(block + kNull, kNullField);
  if (null_text.empty()) null_text = std::string(reinterpret_cast<const char*>(block + kNull), kNullField);
  set_null_text(e, null_text);

  f.date_picture = get_trimmed(block + kDatePicture, kDatePictureMax);
  // The letters must be in the same order as in the put_sequence calls, since the block holds only
  // places.
  if (!get_sequence(block + kDayPlace, "DMY", true, f.date_seq)) f.date_seq = defaults.date_seq;
  f.time_picture = get_trimmed(block + kTimePicture, kTimePictureMax);
  if (!get_sequence(block + kHourPlace, "HMS", false, f.time_seq)) f.time_seq = defaults.time_seq;

  const int16_t length = rd16s(block + kSymbolLength);
  // A length of 0 to 4 is taken at its word, keeping blanks at the end of the symbol. With any
  // other length the symbol is whatever remains after trimming.
  f.currency_symbol = length >= 0 && length <= int16_t(kCurrencySymbolMax)
                          ? std::string(reinterpret_cast<const char*>(block + kSymbol), size_t(length))
                          : get_trimmed(block + kSymbol, kCurrencySymbolMax);
  const uint16_t punct = rd16(block + kPunctuation);
  // Checked as a 16-bit value before narrowing: 257 would otherwise turn into 1 and pass as
  // kPunctA.
  f.punctuation = punct >= kPunctA && punct <= kPunctC ? uint8_t(punct) : defaults.punctuation;
  f.currency_suffix = rd16(block + kSymbolPlace) != 0;
  const int16_t places = rd16s(block + kDecimals);
  // The same rule as in set_currency: places outside 0..23 become 0, not the 2 of a new block.
  e.values.currency_places = places >= 0 && places <= kCurrencyPlacesMax ? places : 0;
  e.values.null_as_zero = rd16(block + kNullAsZero) != 0;
  // Comes last, so that a bit set during the load is dropped too.
  e.values.settings.changed = 0;
}

}  // namespace zent
