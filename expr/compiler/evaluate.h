// Evaluation of a text as an expression (the & and evaluated references).
#pragma once
#include "values/value.h"

namespace zent {

struct Engine;

// Evaluates the TEXT or NOTE value `text` as an expression:
//  - a text of fewer than 10 characters that starts with "." names a variable; when it
//    exists, its value replaces the text (a text value is evaluated in its turn, at most
//    16 such steps, so that a variable holding its own name ends);
//  - the null text gives the null of the evaluation level's expected type;
//  - a text that does not start with "(" is enclosed in the QUOTES character, so that it
//    is a text constant;
//  - the result compiles in mode 0 and runs with call_code. When it does not compile,
//    or is a list of several expressions, the text itself is the result.
// An abort inside the evaluation is passed on with its kind. Any other value is
// returned as it is.
ValueRef evaluate_text(Engine& e, ValueRef text);

}  // namespace zent
