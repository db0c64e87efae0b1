// The instructions of a computing loop, run by the dispatch loop itself with the program
// counter in a local: literals, small integers, zero, code addresses, jumps, the variable
// read and the assignment through the variable's code site, and +, - and * of INTEGERs and
// DOUBLEs. Each takes `pc` at its opcode and advances it, or returns false having changed
// nothing when the instruction needs its full handler (an operand past the segment, a stack
// too full or too empty, an operand of another kind, a result out of range): the handler
// then runs it from the same place, so every result and error stays the handler's.
// `limit` is the segment's end, at most FFFFh: below it no operand fetch wraps the counter.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "values/constants.h"
#include "values/temp_area.h"
#include "values/value.h"
#include "values/value_store.h"
#include "values/variables.h"
#include "console/console.h"
#include "vm/branch_plans.h"
#include "vm/interp.h"
#include "vm/var_sites.h"

namespace zent {

namespace hot {

constexpr int64_t kIntegerLimit = 999'999'999;      // INTEGER sums and differences
constexpr int64_t kProductLimit = 1'000'000'000;    // INTEGER products, exclusive

ZENT_ENGINE inline bool push_one(E& e, const uint8_t* v) {
  if (e.vm.stack.full()) return false;
  e.vm.stack.push_back(StackItem{v, 0, 0, false});
  return true;
}

// The value `back` items below the top (0: the top), or nullptr when it is a code address,
// no value or below the invocation's base.
ZENT_ENGINE inline ValueRef value_at(E& e, size_t back) {
  EvalStack& s = e.vm.stack;
  if (s.size() <= e.vm.stack_base + back) return nullptr;
  const StackItem& it = (&s.back())[-ptrdiff_t(back)];
  return it.is_code ? nullptr : it.ref();
}

// temp_release: the newest temporary is released, any other value is left.
inline void release(ValueStore& s, const uint8_t* ref) {
  if (s.temp_count <= 0 || s.temp_slots[size_t(s.temp_count)] != ref) return;
  s.temp_top = uint32_t(ref - 2 - s.temp.data());
  s.temp_count -= 1;
}

// A temporary of a fixed type built where the released operands were; nullptr when the
// area is full (temp_new then reports it).
inline ValueRef temp_fixed(ValueStore& s, int16_t type, const void* payload, uint32_t width) {
  if (size_t(s.temp_top) + 2 + width >= s.temp.size() || s.temp_count >= kMaxTemps) return nullptr;
  uint8_t* at = s.temp.data() + s.temp_top;
  wr16(at, uint16_t(type));
  std::memcpy(at + 2, payload, width);
  s.temp_top += 2 + width;
  s.temp_count += 1;
  s.temp_slots[size_t(s.temp_count)] = at + 2;
  return at + 2;
}

// The value VAR (E9h) or 51h reads from a variable entry.
ZENT_ENGINE inline ValueRef read_entry(E& e, int16_t entry, bool expression) {
  ValueRef v = e.values.entries[size_t(entry)].ref;
  if (is_text_type(value_type(v))) v = var_read_entry(e, entry);
  return expression ? null_as_zero_value(e, v) : v;
}

// LIT, LITE: the literal's type and length checked as the handler checks them.
ZENT_ENGINE [[gnu::always_inline]] inline bool lit(E& e, const uint8_t* base, uint32_t limit, uint32_t& pc, bool aligned) {
  if (pc + 3 > limit) return false;
  const uint16_t n = rd16(base + pc + 1);
  if (pc + 3 + n > limit) return false;
  const uint8_t* start = base + pc + 3;
  const uint8_t* end = start + n;
  if (aligned && (reinterpret_cast<uintptr_t>(start) & 1)) ++start;
  if (end - start < 2) return false;
  const uint32_t avail = uint32_t(end - start - 2);
  uint32_t need;
  switch (rd16s(start)) {
    case T_INTEGER: case T_REAL: case T_DATE: case T_TIME: need = 4; break;
    case T_CURRENCY: case T_DOUBLE: need = 8; break;
    case T_BOOL: need = 2; break;
    case T_TEXT: case T_NOTE: need = avail < 2 ? 2 : 2 + uint32_t(rd16(start + 2)); break;
    default: return false;
  }
  if (need > avail || e.vm.stack.full()) return false;
  const ValueRef v = const_cast<ValueRef>(start + 2);
  pc += 3 + n;
  // A variable's name then VAR or the expression name opcode 51h: the variable its code site
  // knows is pushed at once.
  if (pc + 1 <= limit && (base[pc] == 0xE9 || base[pc] == 0x51)) {
    const int16_t entry = site_entry(e, v);
    if (entry >= 0) {
      const bool expression = base[pc] == 0x51;
      e.vm.stack.push_back(StackItem{read_entry(e, entry, expression), 0, 0, false});
      pc += 1;
      return true;
    }
  }
  e.vm.stack.push_back(StackItem{v, 0, 0, false});
  return true;
}

ZENT_ENGINE inline bool int8(E& e, const uint8_t* base, uint32_t limit, uint32_t& pc) {
  if (pc + 2 > limit || !push_one(e, e.values.small_integers.data() + size_t(base[pc + 1]) * 6 + 2)) return false;
  pc += 2;
  return true;
}

ZENT_ENGINE inline bool zero(E& e, uint32_t limit, uint32_t& pc) {
  if (pc + 1 > limit || !push_one(e, e.values.zeros[size_t(T_INTEGER)])) return false;
  pc += 1;
  return true;
}

// PUSHREL: a code address relative to the invocation's origin.
ZENT_ENGINE inline bool push_rel(E& e, const uint8_t* base, uint32_t size, uint32_t limit, uint32_t& pc) {
  if (pc + 3 > limit || e.vm.stack.full()) return false;
  const uint16_t at = uint16_t(e.vm.origin + rd16(base + pc + 1));
  e.vm.stack.push_back(StackItem{base, size, at, true});
  pc += 3;
  return true;
}

// PUSHREL of a condition piece then BRANCH, when the piece's plan tells its result without
// running it: the branch taken as BRANCH takes it, without the code address on the stack.
// Any other piece runs through BRANCH as usual.
ZENT_ENGINE [[gnu::always_inline]] inline bool push_rel_branch(E& e, const uint8_t* base, uint32_t size, uint32_t limit, uint32_t& pc) {
  if (pc + 6 > limit || base[pc + 3] != 0xFE || e.vm.stack.full()) return false;
  const CodeAddr piece{base, size, uint16_t(e.vm.origin + rd16(base + pc + 1))};
  const DirectTest d = branch_direct_test(e, piece);
  if (d == DirectTest::Unknown) return false;
  pc = d == DirectTest::True ? pc + 6 : rd16(base + pc + 4);
  e.vm.cur.pc = uint16_t(pc);
  abort_prompt(e);
  return true;
}

// JMP, JMP2, JMP3: relative to the instruction.
inline bool jump_rel(const uint8_t* base, uint32_t limit, uint32_t& pc) {
  if (pc + 3 > limit) return false;
  pc = uint16_t(pc + rd16(base + pc + 1));
  return true;
}

// VAR (E9h) and the expression name opcode 51h: a variable its code site knows.
ZENT_ENGINE [[gnu::always_inline]] inline bool var(E& e, uint32_t limit, uint32_t& pc, bool expression) {
  if (pc + 1 > limit) return false;
  const ValueRef name = value_at(e, 0);
  if (!name) return false;
  const int16_t entry = site_entry(e, name);
  if (entry < 0) return false;
  e.vm.stack.back() = StackItem{read_entry(e, entry, expression), 0, 0, false};
  pc += 1;
  return true;
}

// ASSIGN to a variable its code site knows, then the statement's temporaries and stack
// released as every assignment does.
ZENT_ENGINE [[gnu::always_inline]] inline bool assign(E& e, uint32_t limit, uint32_t& pc) {
  if (pc + 1 > limit) return false;
  const ValueRef value = value_at(e, 0);
  const ValueRef name = value ? value_at(e, 1) : nullptr;
  if (!name) return false;
  const int16_t entry = site_entry(e, name);
  if (entry < 0) return false;
  pc += 1;
  e.vm.cur.pc = uint16_t(pc);
  e.vm.stack.pop_back();
  e.vm.stack.pop_back();
  // A value of the variable's own fixed type is copied as it stands; any other goes
  // through the assignment table.
  const ValueRef cur = e.values.entries[size_t(entry)].ref;
  const int16_t t = value_type(value);
  const size_t width = is_data_type(t) ? fixed_width(t) : 0;
  if (width != 0 && cur && value_type(cur) == t) {
    uint8_t payload[8] = {};
    std::memcpy(payload, value, width);
    std::memcpy(cur, payload, 8);
  } else {
    var_assign_entry(e, entry, value);
  }
  e.vm.expect_type[size_t(e.vm.depth)] = kAnyType;
  temp_reset(e, e.vm.frames[size_t(e.vm.depth)].temp_mark);
  reset_stack(e);
  return true;
}

inline bool int_or_double(int16_t t) { return t == T_INTEGER || t == T_DOUBLE; }
inline double number(const uint8_t* v, int16_t t) { return t == T_INTEGER ? double(rd32s(v)) : rdf64(v); }

// ADD, SUB, MUL of two INTEGERs (an INTEGER result in range) or of INTEGERs and DOUBLEs with
// at least one DOUBLE (a finite DOUBLE result), neither null.
ZENT_ENGINE [[gnu::always_inline]] inline bool arith(E& e, uint8_t op, uint32_t limit, uint32_t& pc) {
  if (pc + 1 > limit) return false;
  const ValueRef b = value_at(e, 0);
  const ValueRef a = b ? value_at(e, 1) : nullptr;
  if (!a) return false;
  const int16_t ta = value_type(a), tb = value_type(b);
  if (!int_or_double(ta) || !int_or_double(tb) || is_null(a) || is_null(b)) return false;
  ValueStore& s = e.values;
  ValueRef r;
  if (ta == T_INTEGER && tb == T_INTEGER) {
    const int64_t x = rd32s(a), y = rd32s(b);
    const int64_t v = op == 0x47 ? x + y : op == 0x48 ? x - y : x * y;
    if (op == 0x49 ? (v <= -kProductLimit || v >= kProductLimit) : (v < -kIntegerLimit || v > kIntegerLimit))
      return false;
    release(s, b);
    release(s, a);
    const int32_t out = int32_t(v);
    r = temp_fixed(s, T_INTEGER, &out, 4);
    if (!r) r = make_integer(e, out);
  } else {
    const double x = number(a, ta), y = number(b, tb);
    const double v = op == 0x47 ? x + y : op == 0x48 ? x - y : x * y;
    if (!std::isfinite(v)) return false;
    release(s, b);
    release(s, a);
    uint8_t out[8];
    wrf64(out, v);
    r = temp_fixed(s, T_DOUBLE, out, 8);
    if (!r) r = make_double(e, v);
  }
  e.vm.stack.pop_back();
  e.vm.stack.back() = StackItem{r, 0, 0, false};
  pc += 1;
  return true;
}

}  // namespace hot

}  // namespace zent
