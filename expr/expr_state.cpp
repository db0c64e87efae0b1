#include "expr/expr_state.h"

#include "engine/engine.h"

namespace zent {

namespace {

// The state is the engine member `expr`; until the engine has that member, there is
// none and every lookup answers "no row, no condition".
template <class E>
ExprState* state_of(E& e) {
  if constexpr (requires { e.expr; }) {
    return &e.expr;
  } else {
    return nullptr;
  }
}

}  // namespace

ExprState* expr_state(Engine& e) { return state_of(e); }

}  // namespace zent
