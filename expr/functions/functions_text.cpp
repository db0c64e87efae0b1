// Text functions: SLEN, STRIM, SGET, SLOC, SFIL, SPUT, SMOVE, CTR, LJS, RJS, CHAR,
// ICHAR and CTXT. Positions count from 1; results have at most 4100 characters.
#include <algorithm>

#include "engine/engine.h"
#include "expr/functions/functions.h"
#include "expr/functions/functions_internal.h"
#include "values/formats.h"

namespace zent {

namespace {

int32_t int_of(const uint8_t* v) { return rd32s(v); }

std::string_view trim_both(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return without_trailing_blanks(s);
}

// `base` with `piece` written over it from position p (1-based) on, blank-filled up to
// p when shorter; as long as base or as p + length(piece) - 1, at most 4100 characters.
std::string overwrite(std::string_view base, std::string_view piece, int64_t p) {
  const int64_t end = std::max<int64_t>(int64_t(base.size()), p - 1 + int64_t(piece.size()));
  const size_t total = size_t(std::min<int64_t>(end, int64_t(kTextLimit)));
  std::string out(base.substr(0, std::min(base.size(), total)));
  out.resize(total, ' ');
  for (size_t i = 0; i < piece.size(); ++i) {
    const int64_t at = p - 1 + int64_t(i);
    if (at >= int64_t(total)) break;
    out[size_t(at)] = piece[i];
  }
  return out;
}

ValueRef fn_slen(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text});
  if (is_null(a[0])) return result_integer(e, a, 0);
  return result_integer(e, a, int64_t(without_trailing_blanks(chars_of(a[0])).size()));
}

ValueRef fn_strim(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text});
  if (is_null(a[0])) return result_null(e, a, T_TEXT);
  return result_text(e, a, std::string(without_trailing_blanks(chars_of(a[0]))));
}

// SGET(t, n, p): n characters of t from position p.
ValueRef fn_sget(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text, Want::Integer, Want::Integer});
  if (any_null(a)) return result_null(e, a, T_TEXT);
  const std::string_view t = chars_of(a[0]);
  const int32_t n = int_of(a[1]), p = int_of(a[2]);
  if (t.empty() || n <= 0 || p <= 0 || size_t(p) > t.size()) return result_null(e, a, T_TEXT);
  return result_text(e, a, std::string(t.substr(size_t(p) - 1, size_t(n))));
}

// A SLOC operand: without trailing blanks; blanks only count as one blank.
std::string_view search_form(std::string_view s) {
  s = without_trailing_blanks(s);
  return s.empty() ? std::string_view(" ") : s;
}

ValueRef fn_sloc(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text, Want::Text});
  const bool nt = is_null(a[0]), ns = is_null(a[1]);
  if (nt) return result_integer(e, a, ns ? 1 : 0);
  if (ns) return result_integer(e, a, 0);
  const size_t at = search_form(chars_of(a[0])).find(search_form(chars_of(a[1])));
  return result_integer(e, a, at == std::string_view::npos ? 0 : int64_t(at) + 1);
}

// SFIL(c, n): n copies of the first character of c.
ValueRef fn_sfil(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text, Want::Integer});
  if (any_null(a) || text_length(a[0]) == 0 || int_of(a[1]) <= 0) return result_null(e, a, T_TEXT);
  const size_t n = std::min(size_t(int_of(a[1])), kTextLimit);
  return result_text(e, a, std::string(n, chars_of(a[0])[0]));
}

// SPUT(t, s, p): s written over t from position p.
ValueRef fn_sput(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text, Want::Text, Want::Integer});
  if (is_null(a[1])) return result_copy(e, a, 0);
  if (is_null(a[2]) || int_of(a[2]) <= 0) return result_null(e, a, T_TEXT);
  const std::string_view t = is_null(a[0]) ? std::string_view() : chars_of(a[0]);
  return result_text(e, a, overwrite(t, chars_of(a[1]), int_of(a[2])));
}

// SMOVE(s, p, n, t, q): n characters of s from position p written over t from q.
ValueRef fn_smove(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text, Want::Integer, Want::Integer, Want::Text, Want::Integer});
  if (is_null(a[4])) return result_copy(e, a, 0);
  if (is_null(a[0])) return result_copy(e, a, 3);
  if (is_null(a[1]) || is_null(a[2])) return result_null(e, a, T_TEXT);
  const std::string_view s = chars_of(a[0]);
  const int32_t p = int_of(a[1]), n = int_of(a[2]), q = int_of(a[4]);
  if (p <= 0 || n <= 0 || q <= 0 || size_t(p) > s.size()) return result_null(e, a, T_TEXT);
  const std::string_view t = is_null(a[3]) ? std::string_view() : chars_of(a[3]);
  return result_text(e, a, overwrite(t, s.substr(size_t(p) - 1, size_t(n)), q));
}

enum class Justify { Centre, Left, Right };

// CTR, LJS, RJS(t, w): t without leading and trailing blanks in a field of w blanks.
template <Justify J>
ValueRef fn_justify(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text, Want::Integer});
  if (any_null(a) || int_of(a[1]) <= 0) return result_null(e, a, T_TEXT);
  const size_t w = std::min(size_t(int_of(a[1])), kTextLimit);
  const std::string_view t = trim_both(chars_of(a[0]));
  if (t.size() >= w) return result_text(e, a, std::string(t.substr(0, w)));
  const size_t before = J == Justify::Left ? 0 : J == Justify::Right ? w - t.size() : w / 2 - t.size() / 2;
  std::string out(w, ' ');
  out.replace(before, t.size(), t);
  return result_text(e, a, std::move(out));
}

ValueRef fn_char(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Integer});
  if (is_null(a[0])) return result_null(e, a, T_TEXT);
  return result_text(e, a, std::string(1, char(uint8_t(int_of(a[0]) & 0xFF))));
}

ValueRef fn_ichar(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Text});
  if (is_null(a[0]) || text_length(a[0]) == 0) return result_null(e, a, T_INTEGER);
  return result_integer(e, a, uint8_t(chars_of(a[0])[0]));
}

// CTXT(x): x as displayed in the default width of its type, without the blanks around.
ValueRef fn_ctxt(Engine& e, const FnArgs& a) {
  require(e, a, {Want::Any});
  const int16_t t = value_type(a[0]);
  if (t == T_NOTE || is_null(a[0])) return result_null(e, a, T_TEXT);
  if (t == T_TEXT) return result_copy(e, a, 0);
  int width = 0;  // DATE and TIME: the length of the current picture
  switch (t) {
    case T_INTEGER: width = 10; break;
    case T_REAL: width = 8; break;
    case T_DOUBLE: width = 15; break;
    case T_CURRENCY: width = 26; break;
    default: break;
  }
  const std::string shown = format_field(e, a[0], width);
  return result_text(e, a, std::string(trim_both(shown)));
}

}  // namespace

void register_text_functions(FunctionTable& t) {
  t[27] = fn_ctxt;
  t[28] = fn_ichar;
  t[29] = fn_char;
  t[30] = fn_sfil;
  t[31] = fn_sget;
  t[32] = fn_slen;
  t[33] = fn_sloc;
  t[34] = fn_smove;
  t[35] = fn_sput;
  t[36] = fn_strim;
  t[41] = fn_justify<Justify::Centre>;
  t[42] = fn_justify<Justify::Left>;
  t[43] = fn_justify<Justify::Right>;
}

}  // namespace zent
