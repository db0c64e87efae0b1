#include "expr/conditions/cond_plan.h"

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/expr_state.h"
#include "expr/operators/compare.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"

namespace zent {

namespace {

constexpr uint8_t kPushRelative = 0x64, kPushAbsolute = 0x65;
constexpr uint8_t kSetExpected = 0x9C, kSeparator = 0xFF, kToExpected = 0xAE, kNull = 0xD6;
// C0h is not planned: a column it cannot find falls back to a variable.
constexpr uint8_t kFetchRow0 = 0xEA, kFetchRow1 = 0xA0;
constexpr uint8_t kContains = 0x78, kNotContains = 0xF0;
constexpr uint8_t kEnd = 0x58, kEndNot = 0xAD, kEndEmpty = 0x59;
constexpr size_t kNameChars = 8;

bool is_comparison(uint8_t op) { return op >= 0x72 && op <= 0x7E; }
bool is_connector(uint8_t op) { return op >= 0x6C && op <= 0x6F; }
bool is_fetch(uint8_t op) { return op == kFetchRow0 || op == kFetchRow1; }

// Reads the code of one sequence; every read is checked against the code's size.
struct Reader {
  const uint8_t* base;
  uint32_t size;
  uint16_t origin;
  uint32_t pc;

  bool byte(uint8_t& b) {
    if (pc >= size) return false;
    b = base[pc++];
    return true;
  }
  bool peek(uint8_t& b) const {
    if (pc >= size) return false;
    b = base[pc];
    return true;
  }
  // A push of a code constant (64h, 65h): the constant's payload, checked as the
  // instruction's operand would be.
  bool constant(const uint8_t*& ref) {
    uint8_t op;
    if (!byte(op) || (op != kPushRelative && op != kPushAbsolute) || pc + 2 > size) return false;
    const uint16_t w = uint16_t(base[pc] | base[pc + 1] << 8);
    pc += 2;
    const uint32_t at = op == kPushRelative ? uint16_t(origin + w) : w;
    if (at < 2 || at > size) return false;
    const uint8_t* p = base + at;
    const uint32_t avail = size - at;
    const int16_t type = value_type(p);
    size_t need = fixed_width(type);
    if (is_text_type(type)) need = avail < 2 ? 2 : 2 + size_t(text_length(p));
    if (need == 0 || need > avail) return false;
    ref = p;
    return true;
  }
};

// A converted constant that must outlive the temporary area: copied into the plan.
const uint8_t* keep(Engine& e, CondPlan& plan, ValueRef v, TempMark mark) {
  if (!temp_is_above(e, v, mark)) return v;  // an engine constant or the code's own
  const TempCopy copy(v);
  std::vector<uint8_t> bytes(2 + payload_size(v));
  wr16(bytes.data(), uint16_t(copy.type()));
  std::memcpy(bytes.data() + 2, copy.payload(), bytes.size() - 2);
  plan.store.push_back(std::move(bytes));
  return plan.store.back().data() + 2;
}

// One term: <name> fetch 9Ch FFh <right> test. False when the code has another shape,
// or when the term's outcome could depend on more than the row (its column is missing,
// converting its constant reports an error).
bool read_term(Engine& e, Reader& r, RowSource& row, CondPlan& plan, PlanTerm& t) {
  const uint8_t* name;
  if (!r.constant(name) || value_type(name) != T_TEXT) return false;
  const std::string_view n = text_view(name);
  if (n.empty() || n.size() > kNameChars) return false;
  if (!r.byte(t.fetch) || !is_fetch(t.fetch)) return false;
  int16_t type = 0;
  t.column = row.column_index(n, &type);
  if (t.column < 0) return false;
  uint8_t op;
  if (!r.byte(op) || op != kSetExpected || !r.byte(op) || op != kSeparator) return false;
  uint8_t next;
  if (!r.peek(next)) return false;
  if (next == kNull) {
    r.pc++;
    t.constant = generic_null(e);
  } else {
    const uint8_t* c;
    if (!r.constant(c)) return false;
    if (!r.peek(next)) return false;
    if (next == kToExpected) {
      r.pc++;
      // The conversion the code makes after 9Ch set the column's type as the expected one.
      const int16_t wanted = int16_t(type & 0x7F);
      const int pending = e.vm.pending_error;
      const TempMark mark = temp_mark(e);
      const ValueRef v = convert_text_value(e, const_cast<uint8_t*>(c), wanted);
      if (e.vm.pending_error != pending || !v) return false;
      c = keep(e, plan, v, mark);
      temp_reset(e, mark);
    }
    t.constant = c;
  }
  if (!r.byte(t.test) || !(is_comparison(t.test) || t.test == kNotContains)) return false;
  return true;
}

bool read_sequence(Engine& e, const CondView& cond, int which, RowSource& row, CondPlan& plan,
                   std::vector<PlanTerm>& out) {
  const CodeAddr a = cond.sequence(which);
  Reader r{a.base, a.size, a.pc, a.pc};
  uint8_t first;
  if (!r.peek(first)) return false;
  if (first == kEndEmpty) return false;  // nothing to gain: the code returns at once
  for (;;) {
    PlanTerm t;
    if (!read_term(e, r, row, plan, t)) return false;
    if (!r.byte(t.connector)) return false;
    out.push_back(t);
    if (t.connector == kEnd || t.connector == kEndNot) return true;
    if (!is_connector(t.connector) || out.size() > size_t(kMaxConditionTerms)) return false;
  }
}

bool term_holds(Engine& e, RowSource& row, const PlanTerm& t) {
  ValueRef v = row.column_at(e, t.column);
  if (!v) abort_invocation(e, 1);
  if (t.fetch != kFetchRow0) v = null_as_zero_value(e, v);
  if (t.test == kContains) return contains_test(e, v, t.constant);
  if (t.test == kNotContains) return !contains_test(e, v, t.constant);
  return compare_values(e, v, t.constant, comparison_kind_of(t.test));
}

// The sequence's code run by its plan: each term's truth, then its connector's
// short circuit, as the instructions do.
CondResult run_plan(Engine& e, RowSource& row, const std::vector<PlanTerm>& terms) {
  if (e.vm.depth + 1 >= kMaxLevels) fatal_error(e, kFatalNestedTooDeeply);  // as call_code would for the code
  const TempMark mark = temp_mark(e);
  // A type error aborts the invocation: it must reach this level, as it would reach
  // the call that runs the code.
  e.vm.call_code_depth += 1;
  CondResult result = CondResult::Failed;
  try {
    for (const PlanTerm& t : terms) {
      const bool b = term_holds(e, row, t);
      temp_reset(e, mark);
      const uint8_t c = t.connector;
      if (c == kEnd || c == kEndNot) {
        result = (c == kEnd) == b ? CondResult::True : CondResult::False;
        break;
      }
      if (c == 0x6C && !b) { result = CondResult::False; break; }
      if (c == 0x6D && b) { result = CondResult::True; break; }
      if (c == 0x6E && b) { result = CondResult::False; break; }
      if (c == 0x6F && !b) { result = CondResult::True; break; }
    }
  } catch (const AbortInvocation& a) {
    result = a.kind == 2 ? CondResult::Analysis : CondResult::Failed;
  }
  e.vm.call_code_depth -= 1;
  temp_reset(e, mark);
  return result;
}

// One sequence from its plan, the other as code (with the row and condition installed).
CondResult cond_test_row_mixed(Engine& e, const CondView& cond, const CondPlan& plan, RowSource& row,
                               int32_t row_number, InListSource* lists, bool* first_passed) {
  ExprState* st = expr_state(e);
  RowScope rows(e, &row, st ? st->second_row : nullptr);
  CondScope scope(e, cond, row_number, lists);
  auto run = [&](int which) {
    if (plan.planned[which - 1]) return run_plan(e, row, plan.terms[which - 1]);
    return cond_run_sequence(e, cond, which);
  };
  const CondResult first = run(1);
  if (first_passed) *first_passed = first == CondResult::True;
  if (first != CondResult::True) return first;
  return run(2);
}

}  // namespace

bool cond_plan_current(const Engine& e, const CondPlan& plan) {
  return plan.statements_ended == e.vm.statements_ended;
}

CondPlan cond_plan_build(Engine& e, const CondView& cond, RowSource& row) {
  CondPlan plan;
  plan.statements_ended = e.vm.statements_ended;
  if (!cond.code) return plan;
  for (int which = 1; which <= 2; ++which) {
    if (which == 1 ? !cond.has_first() : !cond.has_second()) continue;
    std::vector<PlanTerm> terms;
    if (read_sequence(e, cond, which, row, plan, terms)) {
      plan.planned[which - 1] = true;
      plan.terms[which - 1] = std::move(terms);
    }
  }
  return plan;
}

CondResult cond_test_row_planned(Engine& e, const CondView& cond, const CondPlan& plan, RowSource& row,
                                 int32_t row_number, InListSource* lists, bool* first_passed) {
  // Analysis (cond_mode 1) must reach every term, and a trace shows every instruction.
  if ((!plan.planned[0] && !plan.planned[1]) || e.vm.cond_mode == 1 || e.vm.trace) {
    return cond_test_row(e, cond, row, row_number, nullptr, lists, first_passed);
  }
  const bool both = (plan.planned[0] || !cond.has_first()) && (plan.planned[1] || !cond.has_second());
  if (!both) return cond_test_row_mixed(e, cond, plan, row, row_number, lists, first_passed);
  // Planned terms read the row directly: no scope to install.
  const CondResult first = cond.has_first() ? run_plan(e, row, plan.terms[0]) : CondResult::True;
  if (first_passed) *first_passed = first == CondResult::True;
  if (first != CondResult::True || !cond.has_second()) return first;
  return run_plan(e, row, plan.terms[1]);
}

}  // namespace zent
