/*
 * Runs code pieces and keeps the machine consistent around them. run_code is the dispatch loop: it
 * tries the inline form of an instruction first and falls back to the handler table, until a
 * handler sets vm.returning. call_code wraps it in a new call level, turns a thrown
 * AbortInvocation into a result and restores the caller's position and temporary area. Handlers
 * take operands from the evaluation stack, where vm.stack_base separates an invocation's items
 * from its caller's. check_command, CommandScope, command_end and statement_end bracket the
 * statements and settle busy state, temporaries and errors.
 */
#include "vm/interp.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/locks/locks.h"
#include "values/temp_area.h"
#include "vm/hot_ops.h"
#include "vm/trace.h"

namespace zent {

// ---- operand decoders -------------------------------------------------------------

void code_fault(Engine& e) { fatal_error(e, kFatalInvalidInstruction); }

// Moves the counter past an instruction's operands without executing it, so the cases must fetch
// exactly what the opcode's operand layout holds.
void skip_operands(Engine& e, uint8_t opcode) {
  switch (opcode_table()[opcode].operands) {
    case Operands::None: break;
    case Operands::B: fetch_b(e); break;
    case Operands::W: fetch_w(e); break;
    case Operands::BBB: fetch_b(e); fetch_b(e); fetch_b(e); break;
    case Operands::L: fetch_l(e); break;
    case Operands::D: fetch_d(e); break;
    case Operands::B_D: fetch_b(e); fetch_d(e); break;
    case Operands::W_D: fetch_w(e); fetch_d(e); break;
    case Operands::B_w_D: fetch_b(e); fetch_w(e); fetch_d(e); break;
    case Operands::w_D: fetch_w(e); fetch_d(e); break;
    case Operands::w_w_D: fetch_w(e); fetch_w(e); fetch_d(e); break;
    case Operands::W_W: fetch_w(e); fetch_w(e); break;
    case Operands::B_B_bytes_w_D: {
      fetch_b(e);
      // The second byte is the length of the inline bytes; need checks them before the counter is
      // moved over them by hand.
      uint8_t n = fetch_b(e);
      need(e, n);
      e.vm.cur.pc = uint16_t(e.vm.cur.pc + n);
      fetch_w(e);
      fetch_d(e);
      break;
    }
  }
}

// ---- evaluation stack -------------------------------------------------------------

void push(Engine& e, ValueRef v) { push_value(e, v); }

// A code address where a value is wanted (64h pushes code pieces and constants alike):
// the constant whose payload lies there, its type word in the two bytes before it.
static ValueRef code_constant(Engine& e, const StackItem& it) {
  // pc of at least 2 keeps the type word inside the segment. pc equal to size passes here but
  // fails the last length test, since no accepted type needs 0 bytes.
  if (!it.ptr || it.pc < 2 || it.pc > it.size) fatal_error(e, kFatalInvalidInstruction);
  const uint8_t* p = it.ptr + it.pc;
  const uint32_t avail = it.size - it.pc;
  const int16_t type = rd16s(p - 2);
  size_t need = fixed_width(type);
  if (is_text_type(type)) need = avail < 2 ? 2 : 2 + size_t(rd16(p));
  else if (need == 0) fatal_error(e, kFatalInvalidType);
  if (need > avail) fatal_error(e, kFatalInvalidInstruction);
  return const_cast<uint8_t*>(p);
}

ValueRef code_item_value(Engine& e, const StackItem& it) {
  if (it.is_code) return code_constant(e, it);
  if (!it.ptr) fatal_error(e, kFatalInvalidInstruction);
  return it.ref();
}

CodeAddr pop_code(Engine& e) {
  StackItem it = pop_item(e);
  if (!it.is_code) fatal_error(e, kFatalInvalidInstruction);
  return it.code();
}

ValueRef peek_value(Engine& e) {
  if (e.vm.stack.size() <= e.vm.stack_base) fatal_error(e, kFatalInvalidInstruction);
  const StackItem& it = e.vm.stack.back();
  return it.is_code ? code_constant(e, it) : it.ref();
}

// The count is checked before anything is popped. Filling from the back restores push order: 1, 2,
// 3 pushed gives {1, 2, 3}.
std::vector<ValueRef> pop_values(Engine& e, int n) {
  if (n < 0 || e.vm.stack.size() < e.vm.stack_base + size_t(n)) fatal_error(e, kFatalInvalidInstruction);
  std::vector<ValueRef> out(static_cast<size_t>(n));
  for (int i = n - 1; i >= 0; --i) out[size_t(i)] = pop_value(e);
  return out;
}

// Cuts back to the invocation's base, not to zero, because the items below belong to the callers.
void reset_stack(Engine& e) { e.vm.stack.resize(e.vm.stack_base); }

// ---- dispatch ---------------------------------------------------------------------

InvokeResult run_code(Engine& e, const CodeAddr& at) {
  Machine& vm = e.vm;
  const uint16_t saved_origin = vm.origin;
  const size_t saved_base = vm.stack_base;
  // Relative code addresses (see hot::push_rel) count from the point where the invocation starts.
  vm.origin = at.pc;
  vm.stack_base = vm.stack.size();
  vm.cur = at;
  const HandlerTable& table = handler_table();
  // On every way out: the invocation's stack entries dropped, the caller's registers back.
  struct Restore {
    // As a destructor this also runs when an exception leaves the loop. vm.cur is not restored
    // here; call_code and block_call take it back from their frame.
    Machine& vm;
    uint16_t origin;
    size_t base;
    size_t entry_depth;
    ~Restore() {
      vm.stack.resize(std::min(vm.stack.size(), entry_depth));
      vm.origin = origin;
      vm.stack_base = base;
    }
  } restore{vm, saved_origin, saved_base, vm.stack_base};
  vm.returning = false;
  // The running segment and the program counter live in locals; vm.cur.pc is written back
  // before any handler runs and the three are read again after it (a handler may move to
  // other code).
  const uint8_t* base = vm.cur.base;
  // A segment of 10000h bytes gets limit FFFFh, so its last byte is left to the full handlers.
  uint32_t size = vm.cur.size, limit = std::min<uint32_t>(size, 0xFFFF), pc = vm.cur.pc;
  for (;;) {
    if (pc >= size) fatal_error(e, kFatalInvalidInstruction);  // ran off the end of its code
    const uint8_t op = base[pc];
    if (!vm.watched) [[likely]] {
      bool done;
      switch (op) {
        case 0xBD: done = hot::lit(e, base, limit, pc, false); break;
        case 0xFA: done = hot::lit(e, base, limit, pc, true); break;
        case 0xD5: done = hot::int8(e, base, limit, pc); break;
        case 0xD3: done = hot::zero(e, limit, pc); break;
        case 0x64:
          // The combined form must come first: push_rel would succeed on the same bytes and put
          // the code address on the stack.
          done = hot::push_rel_branch(e, base, size, limit, pc) || hot::push_rel(e, base, size, limit, pc);
          break;
        case 0x5A: case 0x5E: case 0x5F: done = hot::jump_rel(base, limit, pc); break;
        case 0xE9: done = hot::var(e, limit, pc, false); break;
        case 0x51: done = hot::var(e, limit, pc, true); break;
        case 0xA9: done = hot::assign(e, limit, pc); break;
        case 0x47: case 0x48: case 0x49: done = hot::arith(e, op, limit, pc); break;
        default: done = false; break;
      }
      // Only the local pc has surely moved here; vm.cur.pc may stay behind until the next handler
      // call.
      if (done) continue;
    }
    vm.cur.pc = uint16_t(pc);
    if (vm.watched) watch_instruction(e, op);
    table[op](e, op);
    if (vm.returning) break;
    base = vm.cur.base;
    size = vm.cur.size;
    limit = std::min<uint32_t>(size, 0xFFFF);
    pc = vm.cur.pc;
  }
  // A nested call runs inside a handler of an outer run_code, which tests this same flag next;
  // left set, it would end the outer loop too.
  vm.returning = false;
  return vm.ret;
}

// Releases the invocation's temporary space. A result that lies in that space is moved
// down into the caller's area, so that f(1) + f(2) keeps both results.
static ValueRef release_keeping(Engine& e, ValueRef v, TempMark mark) {
  // The copy is taken before the reset and rebuilt after it, as the reset gives up the space the
  // value lies in.
  if (v && temp_is_above(e, v, mark)) {
    TempCopy copy(v);
    temp_reset(e, mark);
    return copy.materialize(e);
  }
  temp_reset(e, mark);
  return v;
}

// vm.depth must already be the new level, while vm.cur is still the caller's position.
void level_enter(Engine& e) {
  Machine& vm = e.vm;
  CallFrame& f = vm.frames[size_t(vm.depth)];
  f.ret = vm.cur;
  f.temp_mark = temp_mark(e);
}

InvokeResult call_code(Engine& e, const CodeAddr& at) {
  Machine& vm = e.vm;
  if (vm.depth + 1 >= kMaxLevels) fatal_error(e, kFatalNestedTooDeeply);
  const int caller_depth = vm.depth;
  const int caller_param = vm.param_level;
  vm.depth += 1;
  level_enter(e);
  // The caller's expected type is passed down with bit 7 cleared: 84h would become 04h.
  vm.expect_type[size_t(vm.depth)] = vm.expect_type[size_t(caller_depth)] & 0x7F;
  vm.frames[size_t(vm.depth)].residency = SHARED;
  const bool saved_cmd_busy = vm.cmd_busy;
  const uint32_t loads_before = e.image.loads;
  // While this is above zero, abort_invocation throws instead of ending the program.
  vm.call_code_depth += 1;
  InvokeResult r;
  try {
    r = run_code(e, at);
  } catch (const AbortInvocation& a) {
    r.kind = a.kind == 2 ? ResultKind::Abort2 : ResultKind::Abort1;
    r.value = nullptr;
    // Unwound through nested block calls: their levels are gone.
    vm.depth = caller_depth + 1;
    vm.param_level = caller_param;
    vm.cmd_busy = saved_cmd_busy;
  }
  vm.call_code_depth -= 1;
  CallFrame& f = vm.frames[size_t(vm.depth)];
  vm.cur = f.ret;
  const TempMark mark = f.temp_mark;
  vm.depth -= 1;
  if (e.exchange.block) close_load_block(e, vm.depth + 1);
  // A load during the call may have overwritten the caller's block, so its level is set up again
  // only when the counter moved.
  if (e.image.loads != loads_before) return_to_level(e, vm.depth, vm.cur);
  r.value = release_keeping(e, r.kind == ResultKind::Value ? r.value : nullptr, mark);
  return r;
}

void abort_invocation(Engine& e, int kind) {
  if (e.vm.call_code_depth == 0) {
    // Nothing receives the abort: end in order, the pending message shown.
    if (e.vm.pending_error != 0 && e.vm.show_errors) show_message(e, e.vm.pending_error, false);
    orderly_end(e, 0);
  }
  throw AbortInvocation{kind};
}

// ---- the command guard, command end, statement end --------------------------------

bool check_command(Engine& e, Guard guard) {
  // A command without a guard neither tests nor sets cmd_busy.
  if (guard == Guard::None) return true;
  if (e.vm.cmd_busy) fatal_error(e, kFatalNotAvailable);
  // A refused change sets the error and drops the statement's temporaries and stack; cmd_busy
  // stays clear and the caller must not run the command.
  if (guard == Guard::CommandChanges && e.vm.db_readonly) {
    set_error(e, kMsgReadOnly);
    temp_reset(e, e.vm.frames[size_t(e.vm.depth)].temp_mark);
    reset_stack(e);
    return false;
  }
  e.vm.cmd_busy = true;
  return true;
}

CommandScope::~CommandScope() {
  e_.vm.cmd_busy = false;
  // A command unwound by an abort gives its locks back as its end would have.
  if (std::uncaught_exceptions() > 0) {
    // An exception leaving a destructor during unwinding would terminate the process, so a failure
    // here is swallowed.
    try {
      release_all(e_);
    } catch (...) {
    }
  }
}

void command_end(Engine& e, bool changed) {
  e.vm.statements_ended += 1;
  storage_command_end(e, changed);  // the catalog flush; per-command work areas released
  temp_reset(e, e.vm.frames[size_t(e.vm.depth)].temp_mark);
}

void statement_end(Engine& e) {
  Machine& vm = e.vm;
  vm.statements_ended += 1;
  bool report = true;
  if (vm.text_error) {
    vm.pending_error = kErrorTextShown;
    vm.text_error = false;
    report = false;
  }
  // Without an error last_error returns to 0; the abort check is skipped when the quit question
  // below is due.
  if (report && vm.pending_error == 0) {
    vm.last_error = 0;
    if (!vm.quit_request) abort_prompt(e);
  } else {
    if (report && vm.show_errors) {
      // A false msg_rearm suppresses this one message and allows the next.
      if (vm.msg_rearm) show_message(e, vm.pending_error, false);
      else vm.msg_rearm = true;
    }
    // An error lasts one statement: pending 2178 becomes last_error 2178, and the next statement
    // without an error sets it to 0.
    vm.last_error = vm.pending_error;
    vm.pending_error = 0;
  }
  end_if_signalled(e);
  // ESC goes to normal_end; another key withdraws the request and execution continues.
  if (vm.quit_request) {
    put_prompt(e, "Type [ESC] to QUIT, any other key to continue ");
    const uint16_t key = read_key(e);
    if (key == KEY_ESC) normal_end(e);
    new_line(e);
    vm.quit_request = false;
  }
}

}  // namespace zent
