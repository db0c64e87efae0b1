#include "asm/literals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asm/source_text.h"
#include "platform/bytes.h"

namespace zent::asmb {

namespace {

const char* const kTypeNames[9] = {"", "integer", "real", "text", "date", "time", "currency", "double", "note"};
constexpr uint32_t kNull = 0x7FFFFFFFu;
constexpr int64_t kCurrencyLimit = 10000000000000000LL;  // 1e16

std::vector<uint8_t> with_type(int type, size_t payload) {
  std::vector<uint8_t> b(2 + payload, 0);
  wr16(b.data(), uint16_t(type));
  return b;
}

// Shortest decimal text that reads back as exactly `v`.
std::string float_text(double v, bool single) {
  char buf[64];
  for (int prec = single ? 6 : 15; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, v);
    if (single ? std::strtof(buf, nullptr) == float(v) : std::strtod(buf, nullptr) == v) break;
  }
  std::string s = buf;
  // Keep it a number the lexer reads as a float literal.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

int literal_type_by_name(std::string_view word) {
  const std::string w = lower(word);
  for (int t = 1; t <= 8; ++t)
    if (w == kTypeNames[t]) return t;
  return 0;
}

const char* literal_type_name(int type) { return type >= 1 && type <= 8 ? kTypeNames[type] : ""; }

std::vector<uint8_t> literal_fixed4(int type, int32_t v) {
  auto b = with_type(type, 4);
  wr32(b.data() + 2, uint32_t(v));
  return b;
}

std::vector<uint8_t> literal_real(float v) {
  auto b = with_type(2, 4);
  wrf32(b.data() + 2, v);
  return b;
}

std::vector<uint8_t> literal_double(double v) {
  auto b = with_type(7, 8);
  wrf64(b.data() + 2, v);
  return b;
}

std::vector<uint8_t> literal_currency(int64_t scaled) {
  auto b = with_type(6, 8);
  const bool neg = scaled < 0;
  uint64_t m = neg ? uint64_t(-scaled) : uint64_t(scaled);
  for (int i = 0; i < 4; ++i) {
    int digit = int(m % 10000);
    m /= 10000;
    wr16(b.data() + 2 + 2 * i, uint16_t(int16_t(neg ? -digit : digit)));
  }
  return b;
}

std::vector<uint8_t> literal_text(int type, std::string_view chars) {
  const size_t n = chars.size();
  auto b = with_type(type, 2 + n + (n & 1));
  wr16(b.data() + 2, uint16_t(n));
  std::memcpy(b.data() + 4, chars.data(), n);
  return b;
}

std::vector<uint8_t> literal_null(int type) {
  std::vector<uint8_t> b;
  switch (type) {
    case 3:
    case 8:
      b = with_type(type, 6);
      wr16(b.data() + 2, 4);
      wr32(b.data() + 4, kNull);
      return b;
    case 6:
    case 7:
      b = with_type(type, 8);
      wr32(b.data() + 2, kNull);
      return b;
    default:
      b = with_type(type, 4);
      wr32(b.data() + 2, kNull);
      return b;
  }
}

std::optional<int64_t> parse_currency(std::string_view text, int places, std::string& why) {
  bool neg = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
  int64_t whole = 0;
  int digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (whole > kCurrencyLimit) { why = "the amount is too large"; return std::nullopt; }
    whole = whole * 10 + (text[i] - '0');
  }
  int64_t frac = 0;
  int frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++frac_digits) {
      if (frac_digits >= places) { why = "more decimals than " + std::to_string(places); return std::nullopt; }
      frac = frac * 10 + (text[i] - '0');
    }
  }
  if (i != text.size() || (digits == 0 && frac_digits == 0)) { why = "not a decimal number"; return std::nullopt; }
  for (int k = frac_digits; k < places; ++k) frac *= 10;
  int64_t scale = 1;
  for (int k = 0; k < places; ++k) scale *= 10;
  if (whole >= kCurrencyLimit / scale + 1) { why = "the amount is too large"; return std::nullopt; }
  int64_t v = whole * scale + frac;
  if (v >= kCurrencyLimit) { why = "the amount is too large"; return std::nullopt; }
  return neg ? -v : v;
}

std::optional<int32_t> parse_time_of_day(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (count < 3) {
    size_t start = i;
    int v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6) v = v * 10 + (text[i++] - '0');
    if (i == start) return std::nullopt;
    parts[count++] = v;
    if (i == text.size()) break;
    if (text[i] != ':') return std::nullopt;
    ++i;
  }
  if (i != text.size() || count < 2 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return int32_t(parts[0] * 3600 + parts[1] * 60 + parts[2]);
}

std::optional<std::string> literal_source(const uint8_t* p, size_t n) {
  if (n < 2) return std::nullopt;
  const int type = rd16s(p);
  if (type < 1 || type > 8) return std::nullopt;
  const uint8_t* v = p + 2;
  const std::string name = kTypeNames[type];
  auto is_null_form = [&] {
    std::vector<uint8_t> nf = literal_null(type);
    return nf.size() == n && std::memcmp(nf.data(), p, n) == 0;
  };
  if (is_null_form()) return name + " null";
  switch (type) {
    case 1:
    case 4:
      if (n != 6) return std::nullopt;
      return name + " " + std::to_string(rd32s(v));
    case 5: {
      if (n != 6) return std::nullopt;
      int32_t s = rd32s(v);
      if (s < 0 || s >= 86400) return name + " " + std::to_string(s);
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
      return name + " " + buf;
    }
    case 2: {
      if (n != 6) return std::nullopt;
      float f = rdf32(v);
      if (!std::isfinite(f)) return std::nullopt;
      return name + " " + float_text(f, true);
    }
    case 7: {
      if (n != 10) return std::nullopt;
      double d = rdf64(v);
      if (!std::isfinite(d)) return std::nullopt;
      std::string t = float_text(d, false);
      if (literal_double(std::strtod(t.c_str(), nullptr)) != std::vector<uint8_t>(p, p + n)) return std::nullopt;
      return name + " " + t;
    }
    case 6: {
      if (n != 10) return std::nullopt;
      int64_t total = 0;
      int sign = 0;
      for (int i = 3; i >= 0; --i) {
        int d = rd16s(v + 2 * i);
        if (d <= -10000 || d >= 10000) return std::nullopt;
        int s = (d > 0) - (d < 0);
        if (s != 0 && sign != 0 && s != sign) return std::nullopt;
        if (s != 0) sign = s;
        total = total * 10000 + d;
      }
      const bool neg = total < 0;
      const uint64_t m = neg ? uint64_t(-total) : uint64_t(total);
      char buf[48];
      std::snprintf(buf, sizeof buf, "%s%llu.%02llu", neg ? "-" : "", (unsigned long long)(m / 100),
                    (unsigned long long)(m % 100));
      return name + " " + buf;
    }
    default: {  // TEXT, NOTE
      if (n < 4) return std::nullopt;
      const size_t len = rd16(v);
      if (n != 4 + len + (len & 1)) return std::nullopt;
      if ((len & 1) && p[n - 1] != 0) return std::nullopt;
      return name + " " + quote_bytes(std::string_view(reinterpret_cast<const char*>(v + 2), len));
    }
  }
}

}  // namespace zent::asmb
