/*
 * Turns a music string into a list of tones and rests with their durations; it plays nothing
 * itself. set_tune stores the text, and tune_steps walks it once, letter by letter, appending
 * steps and updating the length, octave, tempo and articulation in the same Tune. Those settings
 * carry over to the next tune, so the same text can give different steps depending on what was
 * interpreted before.
 */
#include "console/tune.h"

#include <cctype>

namespace zent {

namespace {

// A letter's entry is twice its step, from C at 2 to B at 14, and a flat or sharp moves by one. C+
// and D- therefore share entry 3, and since entries 6 and 7 are equal, E+ and F- give the same
// tone as E.
constexpr uint32_t kNoteTable[15] = {7600,  8372,  8885,  9398,  9973,  10548, 11175, 11175,
                                     11859, 12544, 13312, 14080, 14940, 15800, 16744};

// Digits at `i`: the number, or -1 when there are none or more than 7 of them.
int64_t read_number(const std::string& s, size_t& i) {
  size_t digits = 0;
  int64_t n = 0;
  while (i < s.size() && std::isdigit(uint8_t(s[i]))) {
    // Digits beyond the seventh are still consumed, so an overlong number is skipped whole and its
    // tail is not read as commands.
    if (digits < 7) n = n * 10 + (s[i] - '0');
    ++digits;
    ++i;
  }
  if (digits == 0 || digits > 7) return -1;
  return n;
}

}  // namespace

void set_tune(Tune& t, std::string_view text) {
  t.text.assign(text.substr(0, kTuneMax));
  const size_t z = t.text.find('\0');
  if (z != std::string::npos) t.text.resize(z);
}

std::vector<ToneStep> tune_steps(Tune& t) {
  for (char& c : t.text) c = char(std::toupper(uint8_t(c)));
  std::vector<ToneStep> steps;
  const std::string& s = t.text;
  // Units for a 1/n note. T120 stores half_tempo 60, so L4 gives 61440 / (4 * 60) = 256 units,
  // half a second. Both factors must be above 0, which the checks on L, P, T and note lengths
  // keep.
  auto unit_count = [&](int64_t n) { return int64_t(61440) / (n * t.half_tempo); };
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i++];
    if (c >= 'A' && c <= 'G') {
      static constexpr int kStep[7] = {6, 7, 1, 2, 3, 4, 5};  // A..G -> C=1 .. B=7
      int index = 2 * kStep[c - 'A'];
      if (i < s.size() && s[i] == '-') {
        --index;
        ++i;
      } else if (i < s.size() && s[i] == '+') {
        if (index + 1 < 15) ++index;  // B+ would pass the table's end
        ++i;
      }
      int64_t n = read_number(s, i);
      // A number after a note applies to that note alone; a missing, zero or overlong one falls
      // back to the kept length.
      if (n <= 0) n = t.length;
      const int64_t l = unit_count(n);
      // The table holds octave 8, and each octave below halves the value: G in octave 4 is 13312
      // >> 4 = 832.
      const uint32_t f = kNoteTable[index] >> (8 - t.octave);
      steps.push_back({f, uint32_t(l * t.articulation / 8), false});
      // The rest fills what articulation takes from the note: at 7, 256 units split into 224 of
      // tone and 32 of rest.
      if (t.articulation < 8) steps.push_back({kRestTone, uint32_t(l * (8 - t.articulation) / 8), true});
    } else if (c == 'L') {
      const int64_t n = read_number(s, i);
      if (n > 0) t.length = int32_t(n);
    } else if (c == 'M') {
      if (i < s.size()) {
        // The letter after M is consumed even if it is none of the three, so it is not read as a
        // note or command.
        const char m = s[i++];
        if (m == 'L') t.articulation = 8;
        else if (m == 'N') t.articulation = 7;
        else if (m == 'S') t.articulation = 6;
      }
    } else if (c == 'O') {
      if (i < s.size() && std::isdigit(uint8_t(s[i]))) {
        const int o = s[i++] - '0';
        // A 9 is consumed but ignored, because it would make the shift count for notes negative.
        if (o <= 8) t.octave = o;
      }
    } else if (c == 'P') {
      const int64_t n = read_number(s, i);
      // Pauses are shortened by the articulation too: 256 units at 6 become 192.
      if (n > 0) steps.push_back({kRestTone, uint32_t(unit_count(n) * t.articulation / 8), true});
    } else if (c == 'T') {
      const int64_t n = read_number(s, i);
      if (n >= 2) t.half_tempo = int32_t(n / 2);
    }
  }
  return steps;
}

}  // namespace zent
