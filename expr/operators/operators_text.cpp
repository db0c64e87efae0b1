// Text joining: "+" on texts and the "&" operator.
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "expr/operators/operators.h"
#include "values/constants.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// The characters a join operand contributes: a null (the generic null too) is empty.
std::string_view join_operand(const uint8_t* v) {
  if (is_null(v) || !is_text_type(value_type(v))) return {};
  return text_view(v);
}

bool blanks_only(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

ValueRef join_texts(Engine& e, ValueRef a, ValueRef b, bool blank) {
  const bool a_ok = is_text_type(value_type(a)) || is_generic_null(e, a);
  const bool b_ok = is_text_type(value_type(b)) || is_generic_null(e, b);
  if (!a_ok || !b_ok) type_error(e);
  const std::string_view left = join_operand(a);
  std::string_view right = join_operand(b);
  if (blanks_only(right)) right = {};
  if (left.empty() && right.empty()) {
    temp_release(e, b);
    temp_release(e, a);
    return null_of(e, T_TEXT);
  }
  // Built outside the area: the operands' space is released before the result is made.
  std::string joined(left);
  if (joined.size() < kMaxJoinedText) {
    if (blank) joined += ' ';
    joined.append(right.substr(0, kMaxJoinedText - joined.size()));  // joined.size() <= 4100 here
  }
  temp_release(e, b);
  temp_release(e, a);
  return make_text(e, joined);
}

}  // namespace zent
