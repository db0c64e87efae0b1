// Literals, control flow, returns and block calls.
#include <cstring>

#include "builtins/builtins.h"
#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/constants.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/branch_plans.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

// Payload bytes a literal of `type` needs after its type word, or -1 for no data type.
int literal_payload_size(int16_t type, const uint8_t* payload, uint32_t avail) {
  switch (type) {
    case T_INTEGER: case T_REAL: case T_DATE: case T_TIME: return 4;
    case T_CURRENCY: case T_DOUBLE: return 8;
    case T_BOOL: return 2;
    case T_TEXT: case T_NOTE:
      // With no room even for the length word, the answer 2 exceeds `avail`, so push_literal
      // rejects the literal. Otherwise the text "ABC" needs 2 + 3 = 5 bytes.
      if (avail < 2) return 2;
      return 2 + rd16(payload);
    default: return -1;
  }
}

// Pushes the literal that starts at `start` (its type word), checked against `end`.
void push_literal(Engine& e, uint8_t* start, const uint8_t* end) {
  // The difference is signed, so a start that padding has moved past `end` fails here as well,
  // before the unsigned subtraction below could wrap.
  if (end - start < 2) fatal_error(e, kFatalInvalidInstruction);
  const int16_t type = rd16s(start);
  const uint32_t avail = uint32_t(end - start - 2);
  const int need = literal_payload_size(type, start + 2, avail);
  // This test must come before the cast below, where -1 would turn into a huge size and give the
  // wrong fatal error.
  if (need < 0) fatal_error(e, kFatalInvalidType);
  if (uint32_t(need) > avail) fatal_error(e, kFatalInvalidInstruction);
  push_value(e, start + 2);
}

void handle_lit(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  InlineData d = fetch_l(e);
  // Code bytes are not changed by a literal; the engine only reads through the reference.
  auto* start = const_cast<uint8_t*>(d.data);
  const uint8_t* end = d.data + d.length_word;
  // FAh literals keep their type word on an even address, so an odd start skips one pad byte. The
  // pad counts in the length word: 1 pad + 2 type + 4 payload = 7. The test uses the real address;
  // it matches the offset within a block because the code area is aligned and blocks start at
  // multiples of 16 bytes.
  if (op == 0xFA && (reinterpret_cast<uintptr_t>(start) & 1)) ++start;
  push_literal(e, start, end);
}

void handle_push_code(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint16_t w = fetch_w(e);
  // Copying the current address keeps the block's base and size, so the pushed code belongs to the
  // block now running. Nothing runs until a handler takes it with pop_code.
  CodeAddr a = e.vm.cur;
  // 64h counts from the origin and 65h from the block start: with origin 0100h and operand 0020h
  // the results are 0120h and 0020h.
  a.pc = op == 0x64 ? uint16_t(e.vm.origin + w) : w;
  push_code(e, a);
}

void handle_true(Engine& e, uint8_t) { e.vm.cur.pc++; push_value(e, bool_value(e, true)); }
void handle_false(Engine& e, uint8_t) { e.vm.cur.pc++; push_value(e, bool_value(e, false)); }
void handle_zero(Engine& e, uint8_t) { e.vm.cur.pc++; push_value(e, zero_of(e, T_INTEGER)); }
void handle_null(Engine& e, uint8_t) { e.vm.cur.pc++; push_value(e, generic_null(e)); }

void handle_int8(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  push_value(e, small_integer(e, fetch_b(e)));
}

void handle_jump_rel(Engine& e, uint8_t) {
  // The distance counts from the opcode byte itself, so its position is saved before pc moves.
  // Sums wrap at 16 bits, which gives backward jumps: 0010h + FFF0h = 0000h.
  const uint16_t at = e.vm.cur.pc;
  e.vm.cur.pc++;
  const uint16_t w = fetch_w(e);
  e.vm.cur.pc = uint16_t(at + w);
}

void handle_jump_abs(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  e.vm.cur.pc = fetch_w(e);
}

void handle_branch(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  // The target is the way out for a condition that does not hold; a true one falls through to the
  // next instruction.
  const uint16_t target = fetch_w(e);
  const CodeAddr cond = pop_code(e);
  const DirectTest d = branch_direct_test(e, cond);
  // The condition code runs only when the direct test cannot decide. After a run, just the kind
  // True counts as true; a plain value or no result takes the jump too.
  const bool truth = d == DirectTest::Unknown ? call_code(e, cond).kind == ResultKind::True : d == DirectTest::True;
  if (!truth) e.vm.cur.pc = target;
  abort_prompt(e);
}

void handle_statement_end(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  // Stacked references may point into the temporary area, so the stack and this level's
  // temporaries are given up together at the end of a statement.
  statement_end(e);
  reset_stack(e);
  temp_reset(e, e.vm.frames[size_t(e.vm.depth)].temp_mark);
}

void push_result(Engine& e, const InvokeResult& r) {
  switch (r.kind) {
    // The abort cases have no `break`: they rely on abort_invocation not returning, or control
    // would run on into the True case.
    case ResultKind::Abort1: abort_invocation(e, 1);
    case ResultKind::Abort2: abort_invocation(e, 2);
    case ResultKind::True: push_value(e, bool_value(e, true)); break;
    case ResultKind::False: push_value(e, bool_value(e, false)); break;
    case ResultKind::Value: push_value(e, r.value ? r.value : generic_null(e)); break;
    case ResultKind::None: push_value(e, generic_null(e)); break;
    case ResultKind::Pair: {
      // The pair record as a list of its two references.
      uint8_t list[2 + 2 * sizeof(ValueRef)];
      // The list is a count word of 2 followed by the two references, 18 bytes where a reference
      // takes 8. The record is a single slot in the VM that the next pair return overwrites, so it
      // is read right after the call.
      wr16(list, 2);
      std::memcpy(list + 2, e.vm.pair_record.data(), 2 * sizeof(ValueRef));
      push_value(e, temp_new(e, T_LIST, list, sizeof list));
      break;
    }
  }
}

void handle_eval(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const CodeAddr code = pop_code(e);
  push_result(e, call_code(e, code));
}

void handle_return_code(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const CodeAddr code = pop_code(e);
  const InvokeResult r = call_code(e, code);
  // The kind is passed on unchanged, aborts included, whereas push_result would act on it here. A
  // pair needs no extra step, as its references stay in pair_record.
  do_return(e, r.kind, r.value);
}

void handle_return_value(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  do_return(e, ResultKind::Value, pop_value(e));
}

void handle_return_none(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  do_return(e, ResultKind::None);
}

void handle_return_pair(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  // The second reference was pushed last, so it comes off first. The pair travels in pair_record,
  // not in the value of do_return.
  const ValueRef second = pop_value(e);
  const ValueRef first = pop_value(e);
  temp_release(e, second);
  temp_release(e, first);
  e.vm.pair_record = {first, second};
  do_return(e, ResultKind::Pair);
}

void handle_cond_end(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const bool b = pop_bool(e);
  // 58h returns the last term as it is and ADh returns its opposite.
  const bool truth = op == 0x58 ? b : !b;
  do_return(e, truth ? ResultKind::True : ResultKind::False);
}

void handle_return_true(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  do_return(e, ResultKind::True);
}

// AND, OR, AND NOT, OR NOT: end condition code early unless every term must be reached.
void handle_short_circuit(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const bool b = pop_bool(e);
  // In this mode the term is still popped and type-checked, but its value is dropped and the next
  // term runs.
  if (e.vm.cond_mode == 1) return;
  // A term that does not settle the result is dropped, and the following terms decide. For A AND
  // B, a false A returns False at once, while a true A leaves the answer to B.
  switch (op) {
    case 0x6C: if (!b) do_return(e, ResultKind::False); break;
    case 0x6D: if (b) do_return(e, ResultKind::True); break;
    case 0x6E: if (b) do_return(e, ResultKind::False); break;
    case 0x6F: if (!b) do_return(e, ResultKind::True); break;
  }
}

void handle_run_block(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  // The low seven bits count the parameters, and the high bit says that a block name lies beneath
  // the module name. So 82h pops two parameters, the module and then the block; 02h uses the one
  // name for both.
  std::vector<ValueRef> params = pop_values(e, b & 0x7F);
  const std::string module = name_operand(e, pop_value(e), 14, true);
  std::string block = module;
  uint8_t type = BLK_MODULE;
  if (b & 0x80) {
    block = name_operand(e, pop_value(e), 14, true);
    type = BLK_PROC;
  }
  const int entry = find_block(e.image.dir, type, block, module);
  if (entry < 0) fatal_error(e, kFatalNoSuchBlock);
  block_call(e, entry, params);
  reset_stack(e);
}

void handle_exit(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  if (op == 0x93) {
    const uint8_t b = fetch_b(e);
    // transfer_control does not return, so normal_end is reached only by E7h or by a zero operand
    // byte.
    if (b != 0) transfer_control(e, name_operand(e, pop_value(e), 14, true));
  }
  normal_end(e);
}

void handle_user_function(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  if (e.vm.cond_mode == 1) abort_invocation(e, 2);
  // The count includes the name: 3 means two arguments above a name. A count of 0 acts like 1, and
  // the name is still popped.
  std::vector<ValueRef> args = pop_values(e, b > 0 ? b - 1 : 0);
  const std::string name = name_operand(e, pop_value(e), 14, true);
  const int fn = find_hashed(e.image.dir, name, BLK_FUNCTION);
  if (fn >= 0) {
    const InvokeResult r = block_call(e, fn, args);
    // Only a value of a data type passes. Any other outcome, such as True, a pair or an abort
    // kind, becomes the generic null, unlike in push_result.
    const bool valid = r.kind == ResultKind::Value && r.value && is_data_type(value_type(r.value));
    push_value(e, valid ? r.value : generic_null(e));
    return;
  }
  ValueRef result = nullptr;
  // A native function is tried only when no block function has the name. If its call reports
  // false, control falls through to the error below.
  if (find_hashed(e.image.dir, name, BLK_NATIVE_FN) >= 0 && call_native_fn(e, name, args, result)) {
    push_value(e, result ? result : generic_null(e));
    return;
  }
  set_message_arg(e, name, 1);
  set_error(e, -31);
  abort_invocation(e, 1);
}

void handle_nop(Engine& e, uint8_t) { e.vm.cur.pc++; }

void handle_zero_opcode(Engine& e, uint8_t) {
  // Zeroed code bytes decode to this opcode, so running into the unfilled part of a block ends the
  // invocation with an error.
  e.vm.cur.pc++;
  set_error(e, kMsgWrongType);
  abort_invocation(e, 1);
}

void handle_invalid(Engine& e, uint8_t) { fatal_error(e, kFatalInvalidInstruction); }

}  // namespace

void do_return(Engine& e, ResultKind kind, ValueRef value) {
  // This only records the result and raises the flag; control comes back to the handler, which
  // should do nothing afterwards that depends on still being in the invocation.
  e.vm.ret = InvokeResult{kind, value};
  e.vm.returning = true;
}

bool pop_bool(Engine& e) {
  const ValueRef v = pop_value(e);
  if (value_type(v) != T_BOOL) {
    set_error(e, kMsgWrongType);
    abort_invocation(e, 1);
  }
  return rd16(v) != 0;
}

void register_control_ops(HandlerTable& t) {
  // Handlers shared by several opcodes often test for one of them and treat the rest as the other
  // case, so a new opcode added to such a line needs a look at its handler first.
  t[0xBD] = t[0xFA] = handle_lit;
  t[0x64] = t[0x65] = handle_push_code;
  t[0x84] = t[0xA4] = handle_true;
  t[0xA5] = handle_false;
  t[0xD3] = handle_zero;
  t[0xD5] = handle_int8;
  t[0xD6] = handle_null;
  t[0x5A] = t[0x5E] = t[0x5F] = handle_jump_rel;
  t[0x6A] = handle_jump_abs;
  t[0xFE] = handle_branch;
  t[0x53] = handle_statement_end;
  t[0xF3] = handle_eval;
  t[0x4F] = handle_return_code;
  t[0xC1] = handle_return_value;
  t[0xBF] = t[0xE8] = handle_return_none;
  t[0xA7] = handle_return_pair;
  t[0x58] = t[0xAD] = handle_cond_end;
  t[0x59] = t[0xF4] = handle_return_true;
  t[0x6C] = t[0x6D] = t[0x6E] = t[0x6F] = handle_short_circuit;
  t[0xC3] = handle_run_block;
  t[0x93] = t[0xE7] = handle_exit;
  t[0x5D] = handle_user_function;
  t[0xFF] = handle_nop;
  t[0x00] = handle_zero_opcode;
  t[0x5B] = t[0xA8] = handle_invalid;
}

}  // namespace zent
