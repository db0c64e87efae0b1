#include "expr/evaluate.h"

namespace zent {

// The expression compiler is not part of the engine yet: every text is its own value.
ValueRef evaluate_text(Engine&, ValueRef text) { return text; }

}  // namespace zent
