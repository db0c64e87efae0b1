// The text rules of condition comparisons: patterns with the SINGLE and MANY
// characters under SET CASE, CONTAINS, and dates and times written with wildcard parts.
// The comparison instructions reach these through compare_texts, text_contains and
// compare_with_date_text (expr/operators/compare.h).
#pragma once
#include <cstdint>
#include <string_view>

namespace zent {

struct Engine;

struct PatternChars {
  char single = '?';  // any one character; 0: none
  char many = '*';    // any run of characters; 0: none
  bool case_sensitive = false;
};
PatternChars pattern_chars(const Engine& e);

// Whether `text` matches `pattern` as a whole. Time and space are bounded by the
// product of the two lengths: no pattern backtracks exponentially.
bool pattern_match(std::string_view text, std::string_view pattern, const PatternChars& pc);

// Two texts compared for a comparison kind (bits 1 equal, 2 less, 4 greater, 8 the
// value comparison): both lose their trailing blanks. For = and <> of a value (kind
// bit 8) the right text is a pattern; column to column (no bit 8) it is plain. Letters
// compare case-sensitively only while SET CASE is on. <, <=, >, >= compare character by
// character ignoring case, a prefix being the smaller.
bool cond_compare_texts(Engine& e, std::string_view a, std::string_view b, int kind);

// CONTAINS: `text` matches MANY + part + MANY (SINGLE and MANY inside `part` keep their
// meaning). `text` is not empty here (the caller has decided that case).
bool cond_text_contains(Engine& e, std::string_view text, std::string_view part);

// A DATE or TIME `a` compared with a text: a text in which whole parts (month, day,
// year; hour, minute, second) are written as the SINGLE or MANY character matches every
// value of those parts (= and <> only); any other text is read as the type and compared
// as integers. -1 when the text cannot be read (the term is then false), else 0 or 1.
int cond_compare_date_text(Engine& e, const uint8_t* a, std::string_view text, int kind);

// Plain equality of two texts without trailing blanks, no patterns, under SET CASE
// (IN lists).
bool cond_texts_equal(Engine& e, std::string_view a, std::string_view b);

}  // namespace zent
