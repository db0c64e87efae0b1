// Text comparison rules: the condition layer's patterns (SINGLE and MANY under SET CASE)
// and the wildcard parts of dates and times (expr/conditions/cond_compare.h).
#include <string_view>

#include "expr/conditions/cond_compare.h"
#include "expr/operators/compare.h"

namespace zent {

bool compare_texts(Engine& e, std::string_view a, std::string_view b, int kind) {
  return cond_compare_texts(e, a, b, kind);
}

bool text_contains(Engine& e, std::string_view text, std::string_view part) {
  return cond_text_contains(e, text, part);
}

int compare_with_date_text(Engine& e, const uint8_t* a, std::string_view text, int kind) {
  return cond_compare_date_text(e, a, text, kind);
}

}  // namespace zent
