/*
 * Answers a condition piece from a decoded copy of its bytes instead of executing them.
 * branch_direct_test finds the piece's slot in vm.branch_plans, has make_plan decode it when the
 * slot belongs to other code, then looks up the operands term by term with operand_value and
 * compares them. A plan holds pointers into the code rather than variable values, so it may be
 * used only while its address and e.image.loads both match.
 */
#include "vm/branch_plans.h"

#include "expr/operators/compare.h"
#include "engine/engine.h"
#include "values/constants.h"
#include "vm/var_sites.h"

namespace zent {

namespace {

constexpr uint8_t kLit = 0xBD, kLitAligned = 0xFA, kInt8 = 0xD5, kZero = 0xD3;
constexpr uint8_t kCondEnd = 0x58, kCondEndNot = 0xAD;
constexpr uint8_t kAnd = 0x6C, kOr = 0x6D, kAndNot = 0x6E, kOrNot = 0x6F;

// E9h gives the variable as stored, 51h and 85h give a null as zero; operand_value applies the
// difference.
bool is_var_op(uint8_t op) { return op == 0xE9 || op == 0x51 || op == 0x85; }
bool is_compare_op(uint8_t op) { return op >= 0x72 && op <= 0x7E && op != 0x78; }

// Reads the piece's bytes one instruction at a time, never past its end.
class PieceReader {
 public:
  PieceReader(const uint8_t* base, uint32_t size, uint32_t pc) : base_(base), size_(size), pc_(pc) {}
  bool has(uint32_t n) const { return pc_ + n <= size_; }
  uint8_t peek() const { return base_[pc_]; }
  uint8_t byte() { return base_[pc_++]; }
  // A LIT or LITE: its value (checked as the literal instruction checks it), or nullptr.
  const uint8_t* literal() {
    if (!has(3)) return nullptr;
    const uint8_t op = byte();
    const uint16_t n = rd16(base_ + pc_);
    pc_ += 2;
    if (!has(n)) return nullptr;
    const uint8_t* start = base_ + pc_;
    const uint8_t* end = start + n;
    pc_ += n;
    // At an odd start one pad byte, counted in n, is skipped: n = 7 leaves 6 bytes, a type word
    // and a 4-byte payload.
    if (op == kLitAligned && (reinterpret_cast<uintptr_t>(start) & 1)) ++start;
    if (end - start < 2) return nullptr;
    const int16_t type = rd16s(start);
    const uint32_t avail = uint32_t(end - start - 2);
    uint32_t need = fixed_width(type);
    // With fewer than 2 bytes left the count is not read; the need of 2 then exceeds avail and the
    // literal is refused.
    if (is_text_type(type)) need = avail < 2 ? 2 : 2 + uint32_t(rd16(start + 2));
    else if (type == T_BOOL) need = 2;
    else if (need == 0) return nullptr;
    return need <= avail ? start + 2 : nullptr;
  }

 private:
  const uint8_t* base_;
  uint32_t size_;
  uint32_t pc_;
};

// One operand of the comparison: a variable named by a text literal, or a constant.
bool read_operand(Engine& e, PieceReader& r, BranchPlan::Operand& out) {
  if (!r.has(1)) return false;
  const uint8_t op = r.peek();
  if (op == kInt8 && r.has(2)) {
    r.byte();
    out.constant = small_integer(e, r.byte());
    return true;
  }
  if (op == kZero) {
    r.byte();
    out.constant = zero_of(e, T_INTEGER);
    return true;
  }
  if (op != kLit && op != kLitAligned) return false;
  const uint8_t* v = r.literal();
  if (!v) return false;
  if (!is_text_type(value_type(v))) {
    if (!is_data_type(value_type(v))) return false;
    out.constant = v;
    return true;
  }
  // A text literal counts only as a variable's name, so a comparison with a text constant gets no
  // plain plan.
  if (!r.has(1) || !is_var_op(r.peek())) return false;
  out.name = v;
  out.var_op = r.byte();
  return true;
}

BranchPlan make_plan(Engine& e, const CodeAddr& piece) {
  BranchPlan p;
  // The key is set before decoding, so a piece that is not plain is remembered too and not decoded
  // again on each test.
  p.at = piece.base + piece.pc;
  p.loads = e.image.loads;
  PieceReader r(piece.base, piece.size, piece.pc);
  while (p.terms < BranchPlan::kMaxTerms) {
    BranchPlan::Term& t = p.term[p.terms++];
    if (!read_operand(e, r, t.left) || !t.left.name) return p;
    if (!read_operand(e, r, t.right)) return p;
    if (!r.has(2)) return p;
    t.compare = r.byte();
    t.then = r.byte();
    if (!is_compare_op(t.compare)) return p;
    if (t.then == kCondEnd || t.then == kCondEndNot) {
      p.plain = true;
      return p;
    }
    if (t.then < kAnd || t.then > kOrNot) return p;
  }
  return p;  // more terms than a plan holds
}

// The operand's value, or nullptr when only running the piece can tell it.
ValueRef operand_value(Engine& e, const BranchPlan::Operand& o) {
  if (o.constant) return const_cast<ValueRef>(o.constant);
  const int16_t entry = site_entry(e, const_cast<ValueRef>(o.name));
  if (entry < 0) return nullptr;
  const ValueRef v = e.values.entries[size_t(entry)].ref;
  if (!v || is_text_type(value_type(v))) return nullptr;
  return o.var_op == 0xE9 ? v : null_as_zero_value(e, v);
}

}  // namespace

DirectTest branch_direct_test(Engine& e, const CodeAddr& piece) {
  Machine& vm = e.vm;
  // At this depth call_code would end with a fatal error, which must still happen.
  if (vm.trace || vm.depth + 1 >= kMaxLevels) return DirectTest::Unknown;
  // An address below the area wraps to a huge offset, so one comparison refuses both sides.
  const uintptr_t at = uintptr_t(piece.base + piece.pc) - uintptr_t(e.image.area);
  if (at >= e.image.area_bytes || piece.pc >= piece.size) return DirectTest::Unknown;
  // Offsets 100h and 101h share a slot, as do others equal after the modulo; the address test that
  // follows tells them apart.
  BranchPlan& p = vm.branch_plans[(at >> 1) % kBranchPlans];
  if (p.at != piece.base + piece.pc || p.loads != e.image.loads) p = make_plan(e, piece);
  if (!p.plain) return DirectTest::Unknown;
  // In condition mode 1 the joining instructions only drop the term's result.
  if (p.terms > 1 && vm.cond_mode == 1) return DirectTest::Unknown;
  for (uint8_t k = 0; k < p.terms; ++k) {
    const BranchPlan::Term& t = p.term[k];
    const ValueRef a = operand_value(e, t.left);
    const ValueRef b = a ? operand_value(e, t.right) : nullptr;
    if (!b) return DirectTest::Unknown;
    const int r = compare_fixed_quick(e, a, b, comparison_kind_of(t.compare));
    if (r < 0) return DirectTest::Unknown;
    const bool holds = r == 1;
    switch (t.then) {
      // For a > 1 AND b < 5 with a = 0, the first term fails and False is returned before b is
      // looked up.
      case kAnd: if (!holds) return DirectTest::False; break;
      case kOr: if (holds) return DirectTest::True; break;
      case kAndNot: if (holds) return DirectTest::False; break;
      case kOrNot: if (!holds) return DirectTest::True; break;
      // Only the last term gets here; kCondEndNot turns a term that does not hold into True.
      default: return holds == (t.then == kCondEnd) ? DirectTest::True : DirectTest::False;
    }
  }
  return DirectTest::Unknown;
}

}  // namespace zent
