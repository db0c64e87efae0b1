/*
 * Judges and prints the settings block, a run of fixed-offset fields. check_settings reports
 * values out of range, as damage where the default is used instead and as notes where the value
 * still has a reading. describe_settings turns the same block into lines of text and must cope
 * with any content, so it shows bad values as numbers or as "(damaged)". Both share the offset
 * tables and sequence(), and both read up to offset 103 without a length check, so the caller must
 * pass at least 104 bytes.
 */
#include "tools/zdb/settings_check.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/bytes.h"
#include "tools/zdb/text.h"

namespace zent::zdb {

namespace {

// Offsets within the block.
constexpr size_t kCase = 0, kBell = 2, kAutoskip = 4, kReverse = 6, kTolerance = 8, kBlank = 12,
                 kDelimit = 14, kKept = 16, kSemi = 18, kQuotes = 20, kPlus = 22, kNull = 24,
                 kDatePicture = 28, kDatePlaces = 58, kTimePicture = 64, kTimePlaces = 84, kSymbol = 90,
                 kPunctuation = 94, kSymbolLength = 96, kSymbolPlace = 98, kDecimals = 100,
                 kNullAsZero = 102;

struct Switch {
  const char* name;
  size_t at;
};
// check_settings tests every entry here; describe_settings passes over null_as_zero in its first
// line because it prints it in the last one.
constexpr Switch kSwitches[] = {{"CASE", kCase},         {"BELL", kBell},
                                {"AUTOSKIP", kAutoskip}, {"REVERSE", kReverse},
                                {"null_as_zero", kNullAsZero}};
struct CharSetting {
  const char* name;
  size_t at;
};
constexpr CharSetting kChars[] = {{"BLANK", kBlank}, {"DELIMIT", kDelimit}, {"SEMI", kSemi},
                                  {"QUOTES", kQuotes}, {"PLUS", kPlus}};

// Reads a text of fixed width without relying on an end mark. Trailing spaces are dropped, so a
// field of spaces gives an empty string.
std::string field(const uint8_t* b, size_t at, size_t width) {
  std::string s(reinterpret_cast<const char*>(b + at), width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The sequence as letters in input order ("MDY", "DMYYYY"), or empty when the places do
// not form one.
std::string sequence(const uint8_t* b, size_t at, const char* letters, bool dates) {
  // order[p] holds the letter at place p + 1. For the letters DMY, the places 2, 1, 3 give "MDY",
  // and 1, 2, 13 give "DMYYYY", since 10 added to the year's place means four digits.
  char order[3] = {0, 0, 0};
  bool four = false;
  int used = 0;
  for (int i = 0; i < 3; ++i) {
    int place = rd16s(b + at + 2 * size_t(i));
    if (dates && i == 2 && place >= 10) {
      four = true;
      place -= 10;
    }
    // Place 0 leaves the letter out: 0, 1, 2 gives "MY".
    if (place == 0) continue;
    // Two letters cannot share a place.
    if (place < 1 || place > 3 || order[place - 1] != 0) return {};
    order[place - 1] = letters[i];
    ++used;
  }
  std::string out;
  for (int p = 0; p < used; ++p) {
    // A gap in the places is refused: with 1, 3, 0 two letters are used but place 2 is empty.
    if (order[p] == 0) return {};
    out += (four && order[p] == 'Y') ? std::string("YYYY") : std::string(1, order[p]);
  }
  // No letters at all is a valid sequence and gets its own text, so that an empty result always
  // means damage.
  return out.empty() ? std::string("(none)") : out;
}

std::string quoted(std::string_view s) { return "\"" + printable(s) + "\""; }

}  // namespace

void check_settings(const uint8_t* b, Report& r) {
  const std::string topic = "settings";
  // All damage goes under one topic, so the report's limit applies to the settings as a whole.
  auto bad = [&](const std::string& what) { r.damage(topic, "settings: " + what + " (the engine uses the default)"); };
  for (const Switch& s : kSwitches) {
    const uint16_t v = rd16(b + s.at);
    if (v > 1) r.note(topic, std::string("settings: ") + s.name + " is " + std::to_string(v) + ", read as on");
  }
  const float tol = rdf32(b + kTolerance);
  // The finite test comes first because a NaN would pass the comparison with 0.
  if (!std::isfinite(tol) || tol < 0.0f) bad("TOLERANCE is not a finite number of at least 0");
  for (const CharSetting& c : kChars) {
    // Read as signed, so a stored word of 0xFFFF shows as -1. Only 0..255 fits in one character;
    // 300 is refused.
    const int16_t v = rd16s(b + c.at);
    if (v < 0 || v > 255) bad(std::string(c.name) + " character " + std::to_string(v) + " is no character");
  }
  if (sequence(b, kDatePlaces, "DMY", true).empty()) bad("DATE SEQUENCE places do not form a sequence");
  if (sequence(b, kTimePlaces, "HMS", false).empty()) bad("TIME SEQUENCE places do not form a sequence");
  const uint16_t punct = rd16(b + kPunctuation);
  if (punct < 1 || punct > 3) bad("CURRENCY punctuation " + std::to_string(punct) + " is not 1..3");
  const int16_t len = rd16s(b + kSymbolLength);
  if (len < 0 || len > 4) bad("CURRENCY symbol length " + std::to_string(len) + " is not 0..4");
  const uint16_t place = rd16(b + kSymbolPlace);
  if (place > 1) r.note(topic, "settings: CURRENCY symbol place " + std::to_string(place) + " is read as SUFFIX");
  const int16_t decimals = rd16s(b + kDecimals);
  if (decimals < 0 || decimals > 23) bad("CURRENCY decimals " + std::to_string(decimals) + " are not 0..23");
}

std::vector<std::string> describe_settings(const uint8_t* b) {
  std::vector<std::string> out;
  // Any value but 0 is on, in line with the "read as on" note of check_settings.
  auto on_off = [&](size_t at) { return rd16(b + at) ? std::string("on") : std::string("off"); };
  std::string line;
  for (const Switch& s : kSwitches) {
    if (s.at == kNullAsZero) continue;
    line += (line.empty() ? "" : ", ") + std::string(s.name) + " " + on_off(s.at);
  }
  char tol[64];
  std::snprintf(tol, sizeof tol, "%g", double(rdf32(b + kTolerance)));
  out.push_back(line + ", TOLERANCE " + tol);
  line.clear();
  for (const CharSetting& c : kChars) {
    const int16_t v = rd16s(b + c.at);
    // A value that is no character is printed as its number, since a cast to char would show some
    // other character.
    const std::string ch = v >= 0 && v <= 255 ? quoted(std::string(1, char(v))) : std::to_string(v);
    line += (line.empty() ? "" : ", ") + std::string(c.name) + " " + ch;
  }
  out.push_back(line + ", NULL " + quoted(field(b, kNull, 4)));
  const std::string ds = sequence(b, kDatePlaces, "DMY", true), ts = sequence(b, kTimePlaces, "HMS", false);
  out.push_back("DATE FORMAT " + quoted(field(b, kDatePicture, 30)) + ", DATE SEQUENCE " +
                (ds.empty() ? std::string("(damaged)") : ds));
  out.push_back("TIME FORMAT " + quoted(field(b, kTimePicture, 20)) + ", TIME SEQUENCE " +
                (ts.empty() ? std::string("(damaged)") : ts));
  const int16_t len = rd16s(b + kSymbolLength);
  // With a valid length the symbol is taken as it is, spaces included: "kr " with length 3 keeps
  // its space. Otherwise all 4 bytes are shown, less trailing spaces.
  const std::string symbol = len >= 0 && len <= 4 ? std::string(reinterpret_cast<const char*>(b + kSymbol), size_t(len))
                                                  : field(b, kSymbol, 4);
  const uint16_t punct = rd16(b + kPunctuation);
  // Conventions 1, 2 and 3 print as A, B and C; other values print as the number.
  const std::string convention = punct >= 1 && punct <= 3 ? std::string(1, char('A' + punct - 1)) : std::to_string(punct);
  out.push_back("CURRENCY " + quoted(symbol) + (rd16(b + kSymbolPlace) ? " SUFFIX " : " PREFIX ") +
                std::to_string(rd16s(b + kDecimals)) + " decimals, punctuation " + convention);
  // The word at offset 16 is only shown; check_settings does not judge it.
  out.push_back("null_as_zero " + on_off(kNullAsZero) + ", stored word at offset 16: " + std::to_string(rd16(b + kKept)));
  return out;
}

}  // namespace zent::zdb
