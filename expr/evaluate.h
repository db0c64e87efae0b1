// Evaluation of a text as an expression (the & and evaluated references).
#pragma once
#include "values/value.h"

namespace zent {

struct Engine;

// Compiles the TEXT or NOTE value `text` as an expression and evaluates it; when the
// text does not compile, the result is the text itself.
ValueRef evaluate_text(Engine& e, ValueRef text);

}  // namespace zent
