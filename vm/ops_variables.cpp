// Variable references, assignment, declaration, clearing and list expansion.
#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/compiler/evaluate.h"
#include "messages/messages.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/list_expansion.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/ops_internal.h"
#include "vm/var_sites.h"

namespace zent {

namespace {

constexpr size_t kVarName = 8;

ValueRef text_temp(Engine& e, std::string_view s) {
  // An empty text is represented by the generic null, not by a text of length zero.
  if (s.empty()) return generic_null(e);
  return temp_new(e, T_TEXT, reinterpret_cast<const uint8_t*>(s.data()), uint16_t(s.size()));
}

std::string pop_var_name(Engine& e) { return name_operand(e, pop_value(e), kVarName, false); }

bool starts_with_dot_name(ValueRef v) {
  // The length word comes first, so the characters start at v[2]. Lengths 1 to 9 allow the dot
  // plus at most eight name characters. The type is tested first because only texts have this
  // layout.
  return is_text_type(value_type(v)) && rd16(v) > 0 && rd16(v) < 10 && v[2] == '.';
}

void missing_variable(Engine& e, const std::string& name) {
  set_message_arg(e, name, 1);
  set_error(e, kMsgNoSuchVariable);
  abort_invocation(e, 1);
}

// 66h dot reference and C2h ampersand reference.
void handle_reference(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  // In this mode the reference is refused with abort kind 2 before anything is popped.
  if (e.vm.cond_mode == 1) abort_invocation(e, 2);
  const std::string name = pop_var_name(e);
  ValueRef v = var_read(e, name);
  // An unknown variable is no error here: the reference becomes a text made from its name.
  if (!v) {
    push_value(e, text_temp(e, "." + name));
    return;
  }
  // Only C2h evaluates a text; 66h gives the stored value, and values of other types pass
  // unchanged under both.
  if (op == 0xC2 && is_text_type(value_type(v))) v = evaluate_text(e, v);
  push_value(e, v);
}

// 4Eh: the value without evaluation; a short ".NAME" text stands for that variable.
void handle_value_of(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const std::string name = pop_var_name(e);
  ValueRef v = var_read(e, name);
  if (!v) {
    push_value(e, text_temp(e, "&" + name));
    return;
  }
  if (starts_with_dot_name(v)) {
    // For ".TOTAL" the length is 6, so the name is the 5 characters from v + 3. Just one step is
    // followed: a dot text found in the target is not resolved again, and an unknown target leaves
    // the text itself.
    const std::string target(reinterpret_cast<const char*>(v + 3), rd16(v) - 1);
    if (ValueRef t = var_read(e, target)) v = t;
  }
  push_value(e, v);
}

// 50h, CDh: the variable must exist; its text is evaluated. 50h is one of the name
// opcodes of expressions: a null number reads as zero under null_as_zero, and a name
// longer than 8 characters is never a variable.
void handle_evaluated(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  if (e.vm.cond_mode == 1) abort_invocation(e, 2);
  const ValueRef name_ref = pop_value(e);
  const std::string full = name_operand(e, name_ref, 255, false);
  const std::string name = full.substr(0, kVarName);
  // For "CUSTOMERID", CDh reads the variable CUSTOMER, while 50h treats the name as missing and
  // reports it in its cut form.
  ValueRef v = (op == 0x50 && full.size() > kVarName) ? nullptr : var_read(e, name);
  // missing_variable ends the invocation through abort_invocation; the lines below depend on `v`
  // being set.
  if (!v) missing_variable(e, name);
  if (is_text_type(value_type(v))) v = evaluate_text(e, v);
  push_value(e, op == 0x50 ? null_as_zero_value(e, v) : v);
}

void handle_expect_var(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  // The name is only peeked at, since the assignment that follows still has to pop it. A variable
  // that is not found leaves the expected type as it was.
  const int16_t entry = site_entry(e, peek_value(e));
  if (entry >= 0) {
    e.vm.expect_type[size_t(e.vm.depth)] = uint8_t(value_type(e.values.entries[size_t(entry)].ref) & 0x7F);
    return;
  }
  const std::string name = name_operand(e, peek_value(e), kVarName, false);
  if (ValueRef v = var_find(e, name)) e.vm.expect_type[size_t(e.vm.depth)] = uint8_t(value_type(v) & 0x7F);
}

void handle_expect_value(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  // This keeps bit 80h of the type, which handle_expect_var masks off.
  e.vm.expect_type[size_t(e.vm.depth)] = uint8_t(value_type(peek_value(e)) & 0xFF);
}

void finish_assignment(Engine& e) {
  // Callers must have stored the value already, because it may lie in the temporary area that is
  // reset here. The expected type is held per call level, so only this level's is cleared.
  e.vm.expect_type[size_t(e.vm.depth)] = kAnyType;
  temp_reset(e, e.vm.frames[size_t(e.vm.depth)].temp_mark);
  reset_stack(e);
}

void handle_assign(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const ValueRef value = pop_value(e);
  const ValueRef name = pop_value(e);
  const int16_t entry = site_entry(e, name);
  // A site entry names the variable directly and saves the lookup by name; a negative entry means
  // the name has to be used.
  if (entry >= 0) var_assign_entry(e, entry, value);
  else var_assign(e, name_operand(e, name, kVarName, false), value);
  finish_assignment(e);
}

void handle_assign_code(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const CodeAddr code = pop_code(e);
  const std::string name = pop_var_name(e);
  const InvokeResult r = call_code(e, code);
  // Only a plain value is assigned. With any other kind, True and False included, the variable
  // keeps its old value and no error is raised.
  if (r.kind == ResultKind::Value && r.value) var_assign(e, name, r.value);
  finish_assignment(e);
}

void handle_clear(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  if (b == 0) {
    var_clear_all(e);
  } else {
    for (ValueRef v : pop_values(e, b)) {
      // A list operand stands for the names it holds: a count of 2 with one text and one list of
      // three items clears four variables.
      if (value_type(v) == T_LIST) {
        for (ValueRef item : list_items(v)) var_clear(e, name_operand(e, item, kVarName, false));
      } else {
        var_clear(e, name_operand(e, v, kVarName, false));
      }
    }
  }
  reset_stack(e);
}

void handle_declare(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t type = fetch_b(e);
  // The type is checked before the name is popped, and an unknown type is fatal to the program,
  // not just to the invocation.
  if (!is_data_type(int16_t(type))) fatal_error(e, kFatalInvalidType);
  var_declare(e, pop_var_name(e), int16_t(type));
  reset_stack(e);
}

// E9h: a variable, cut to 8 characters. 51h and 85h are name opcodes of expressions: a
// name longer than 8 characters is never a variable, and null_as_zero applies.
void handle_resolve(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const ValueRef name_ref = pop_value(e);
  const int16_t entry = site_entry(e, name_ref);
  // A known entry skips the name altogether, so the length rule is not applied on this path.
  if (entry >= 0) {
    const ValueRef v = var_read_entry(e, entry);
    push_value(e, op == 0xE9 ? v : null_as_zero_value(e, v));
    return;
  }
  const std::string full = name_operand(e, name_ref, 255, false);
  const std::string name = full.substr(0, kVarName);
  ValueRef v = (op != 0xE9 && full.size() > kVarName) ? nullptr : var_read(e, name);
  if (!v) {
    // 85h lets an unknown name stand for itself by pushing the operand back; for 51h and E9h it is
    // an error.
    if (op == 0x85) {
      push_value(e, name_ref);
      return;
    }
    missing_variable(e, name);
  }
  push_value(e, op == 0xE9 ? v : null_as_zero_value(e, v));
}

void handle_expand(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  int mode = 0;
  // The modes do not follow the order of the opcodes (E3h is 3, E4h is 1), so they cannot be
  // computed from `op`.
  switch (op) {
    case 0xE6: mode = 0; break;
    case 0xE4: mode = 1; break;
    case 0xE5: mode = 2; break;
    case 0xE3: mode = 3; break;
  }
  const std::string name = pop_var_name(e);
  push_value(e, expand_list(e, name, mode));
}

}  // namespace

void register_variable_ops(HandlerTable& t) {
  t[0x66] = t[0xC2] = handle_reference;
  t[0x4E] = handle_value_of;
  t[0x50] = t[0xCD] = handle_evaluated;
  t[0x67] = handle_expect_var;
  t[0x9C] = handle_expect_value;
  t[0xA9] = handle_assign;
  t[0x8C] = handle_assign_code;
  t[0x52] = handle_clear;
  t[0x8B] = handle_declare;
  t[0xE9] = t[0x51] = t[0x85] = handle_resolve;
  t[0xE3] = t[0xE4] = t[0xE5] = t[0xE6] = handle_expand;
}

}  // namespace zent
