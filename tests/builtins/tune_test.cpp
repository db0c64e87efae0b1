#include <gtest/gtest.h>

#include "console/tune.h"

namespace zent {
namespace {

TEST(Tune, DefaultBeepIsStaccatoSixUnitsOfEight) {
  Tune t;
  const std::vector<ToneStep> s = tune_steps(t);
  ASSERT_EQ(s.size(), 4u);
  // G in octave 4: 13312 >> 4; B-: 15800 >> 4; L64 at half-tempo 120: 61440 / 7680 = 8 units.
  EXPECT_EQ(s[0].freq, 13312u >> 4);
  EXPECT_EQ(s[0].units, 6u);
  EXPECT_TRUE(s[1].rest);
  EXPECT_EQ(s[1].units, 2u);
  EXPECT_EQ(s[1].freq, kRestTone);
  EXPECT_EQ(s[2].freq, 15800u >> 4);
  EXPECT_EQ(t.articulation, 6);
  EXPECT_EQ(t.length, 64);
}

TEST(Tune, StateCarriesOverAndTheTextIsUpperCased) {
  Tune t;
  set_tune(t, "ml t240 o2 c8 p4");
  std::vector<ToneStep> s = tune_steps(t);
  EXPECT_EQ(t.text, "ML T240 O2 C8 P4");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].freq, 8885u >> 6);  // C is entry 2 of the note table
  EXPECT_EQ(s[0].units, 61440u / (8 * 120));  // legato: the whole length sounds
  EXPECT_TRUE(s[1].rest);
  EXPECT_EQ(s[1].units, 61440u / (4 * 120));
  set_tune(t, "D");
  s = tune_steps(t);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].freq, 9973u >> 6);             // octave 2 kept
  EXPECT_EQ(s[0].units, 61440u / (4 * 120));    // default length 4 kept
}

TEST(Tune, MWithAnotherLetterConsumesItAndChangesNothing) {
  Tune t;
  set_tune(t, "MNMXC");
  const std::vector<ToneStep> s = tune_steps(t);
  EXPECT_EQ(t.articulation, 7);
  ASSERT_EQ(s.size(), 2u);  // X was taken by M; C is a note of 7 units and a rest of 1
}

TEST(Tune, WhatWouldDivideByZeroOrOverrunIsIgnored) {
  Tune t;
  set_tune(t, "L0 T1 T0 O9 P0 C0 B+ C12345678");
  const std::vector<ToneStep> s = tune_steps(t);
  EXPECT_EQ(t.length, 4);
  EXPECT_EQ(t.half_tempo, 120);
  EXPECT_EQ(t.octave, 4);
  ASSERT_EQ(s.size(), 3u);  // C0, B+ and C with too many digits, all at the default length
  EXPECT_EQ(s[1].freq, 16744u >> 4);  // B+ read as B, the table's last entry
  for (const ToneStep& step : s) EXPECT_EQ(step.units, 61440u / (4 * 120));
}

TEST(Tune, LongTunesAreCutTo399Characters) {
  Tune t;
  set_tune(t, std::string(500, 'C'));
  EXPECT_EQ(t.text.size(), kTuneMax);
}

}  // namespace
}  // namespace zent
