// Letter case: the two tables of the IBM PC character set and ULC, LUC, ICAP1, ICAP2.
#include <array>

#include "engine/engine.h"
#include "expr/functions/functions.h"
#include "expr/functions/functions_internal.h"

namespace zent {

namespace {

using CaseTable = std::array<uint8_t, 256>;

// The accented letters 129-165 that change, as (from, to) pairs.
constexpr uint8_t kToUpper[][2] = {
    {129, 154}, {130, 69},  {131, 65},  {132, 142}, {133, 65},  {134, 143}, {135, 67},
    {136, 69},  {137, 69},  {138, 69},  {139, 73},  {140, 73},  {141, 73},  {145, 146},
    {147, 79},  {148, 153}, {149, 79},  {150, 85},  {151, 85},  {152, 89},  {160, 65},
    {161, 73},  {162, 79},  {163, 85},  {164, 165},
};
constexpr uint8_t kToLower[][2] = {
    {133, 131}, {135, 67},  {136, 130}, {138, 137}, {140, 139}, {142, 132},
    {143, 134}, {146, 145}, {149, 147}, {151, 150}, {152, 89},  {153, 148},
    {154, 129}, {160, 65},  {161, 141}, {162, 79},  {163, 85},  {165, 164},
    {255, 32},
};

template <size_t N>
constexpr CaseTable build(const uint8_t (&pairs)[N][2], uint8_t first, uint8_t last, int shift) {
  CaseTable t{};
  for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c);
  for (int c = first; c <= last; ++c) t[size_t(c)] = uint8_t(c + shift);
  for (const auto& p : pairs) t[p[0]] = p[1];
  return t;
}

constexpr CaseTable kUpper = build(kToUpper, 'a', 'z', -32);
constexpr CaseTable kLower = build(kToLower, 'A', 'Z', 32);

std::string map_text(std::string_view s, const CaseTable& t) {
  if (s.size() > kTextLimit) s = s.substr(0, kTextLimit);
  std::string out(s);
  for (char& c : out) c = char(t[uint8_t(c)]);
  return out;
}

template <const CaseTable& Table>
ValueRef fn_map(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text});
  if (is_null(a[0])) return result_null(e, a, T_TEXT);
  return result_text(e, a, map_text(chars_of(a[0]), Table));
}

// ICAP1 (every_word false): the first character that begins a word in upper case;
// ICAP2: every such character. A word begins with a non-blank at the start or after a
// blank; every other character goes to lower case.
template <bool EveryWord>
ValueRef fn_capitals(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text});
  if (is_null(a[0])) return result_null(e, a, T_TEXT);
  std::string s = map_text(chars_of(a[0]), kLower);
  const std::string_view original = chars_of(a[0]);
  bool done = false;
  for (size_t i = 0; i < s.size() && !done; ++i) {
    const bool begins = original[i] != ' ' && (i == 0 || original[i - 1] == ' ');
    if (!begins) continue;
    s[i] = char(kUpper[uint8_t(original[i])]);
    done = !EveryWord;
  }
  return result_text(e, a, std::move(s));
}

}  // namespace

uint8_t upper_char(uint8_t c) { return kUpper[c]; }
uint8_t lower_char(uint8_t c) { return kLower[c]; }
std::string upper_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(kUpper[uint8_t(c)]);
  return out;
}
std::string lower_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(kLower[uint8_t(c)]);
  return out;
}

void register_case_functions(FunctionTable& t) {
  t[37] = fn_map<kUpper>;
  t[38] = fn_map<kLower>;
  t[39] = fn_capitals<false>;
  t[40] = fn_capitals<true>;
}

}  // namespace zent
