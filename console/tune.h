// The music-string player behind the beep and the tune routine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zent {

constexpr size_t kTuneMax = 399;        // characters kept of a tune
constexpr uint32_t kRestTone = 16744;   // a tone near the top of hearing that stands for silence

// Kept between plays: a tune played once is already upper-cased, and the length, octave,
// tempo and articulation it set stay for the next one.
struct Tune {
  std::string text = "MSL64O4GB-";
  int32_t length = 4;         // default note length
  int32_t octave = 4;
  int32_t half_tempo = 120;
  int32_t articulation = 8;   // 8 legato, 7 normal, 6 staccato
};

// One step of a tune: a tone (frequency value as the note table gives it) or the rest tone,
// for a number of units (a unit is 1/512 s, so that T120 L4 gives half-second notes).
struct ToneStep {
  uint32_t freq = 0;
  uint32_t units = 0;
  bool rest = false;
};

// Interprets the tune text (upper-cased in place) into steps and updates the kept state.
// What would divide by zero, shift out of range or overrun is ignored: lengths and pauses of
// 0, tempos below 2, octaves above 8, B+ (read as B), numbers of more than 7 digits.
std::vector<ToneStep> tune_steps(Tune& t);

// Sets the tune text (at most 399 characters).
void set_tune(Tune& t, std::string_view text);

}  // namespace zent
