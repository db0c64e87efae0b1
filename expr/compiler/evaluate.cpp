#include "expr/compiler/evaluate.h"

#include <string>

#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/compiler/compiler.h"
#include "expr/compiler/lexer.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

constexpr int kMaxNameHops = 16;
constexpr size_t kNameTextLimit = 10;  // ".name" texts shorter than this name a variable

ValueRef expected_null(Engine& e) {
  const int16_t t = int16_t(e.vm.expect_type[size_t(e.vm.depth) % kMaxLevels] & 0x7F);
  return is_data_type(t) ? null_of(e, t) : generic_null(e);
}

}  // namespace

ValueRef evaluate_text(Engine& e, ValueRef text) {
  ValueRef v = text;
  for (int hop = 0; v && is_text_type(value_type(v)); ++hop) {
    const std::string_view s = text_view(v);
    if (hop >= kMaxNameHops || s.empty() || s[0] != '.' || s.size() >= kNameTextLimit) break;
    const ValueRef var = var_read(e, s.substr(1));
    if (!var) break;
    v = var;
  }
  if (!v || !is_text_type(value_type(v))) return v;

  const std::string_view s = text_view(v);
  if (is_null_text(e, s)) return expected_null(e);
  std::string source;
  if (s[0] == '(') {
    source.assign(s);
  } else {
    const char q = lexer_settings(e).quotes;
    if (q == 0) return v;  // without a QUOTES character the text cannot be a constant
    source.reserve(s.size() + 2);
    source += q;
    source.append(s);
    source += q;
  }

  // The compiled code lives here while it runs; evaluations nest with the native stack.
  uint8_t work[kWorkAreaSize];
  if (!expr_compile_value(e, source, work, sizeof work)) return v;
  const InvokeResult r = call_code(e, expr_code(work));
  switch (r.kind) {
    case ResultKind::Abort1: abort_invocation(e, 1);
    case ResultKind::Abort2: abort_invocation(e, 2);
    case ResultKind::True: return bool_value(e, true);
    case ResultKind::False: return bool_value(e, false);
    case ResultKind::Value:
      if (!r.value) return generic_null(e);
      // A constant of the compiled code does not outlive this call.
      if (r.value >= work && r.value < work + sizeof work) return temp_copy(e, r.value);
      return r.value;
    default:
      return generic_null(e);
  }
}

}  // namespace zent
