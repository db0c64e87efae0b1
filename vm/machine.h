// Interpreter registers, call frames and the flags every subsystem reads and sets.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/code_addr.h"
#include "expr/code_runner.h"
#include "values/temp_area.h"
#include "values/value.h"

namespace zent {

constexpr int kMaxLevels = 24;  // call levels 0-23
constexpr uint8_t kAnyType = 99;

enum Residency : int16_t { LOADED = 0, OVERWRITTEN = 1, SHARED = -1 };

// One entry of the evaluation stack: a value reference or a code address.
struct StackItem {
  const uint8_t* ptr = nullptr;  // the value's payload, or the code segment's start
  uint32_t size = 0;             // code: bytes that may run
  uint16_t pc = 0;               // code: offset
  bool is_code = false;

  ValueRef ref() const { return const_cast<ValueRef>(ptr); }
  CodeAddr code() const { return CodeAddr{ptr, size, pc}; }
};

// The evaluation stack: a fixed block of entries allocated once, so that a push is a
// store and a bounds check.
class EvalStack {
 public:
  static constexpr size_t kCapacity = 4096;
  EvalStack() : items_(new StackItem[kCapacity]) {}
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  bool full() const { return n_ == kCapacity; }
  void clear() { n_ = 0; }
  void resize(size_t n) { if (n < n_) n_ = n; }  // only ever shrinks
  void push_back(const StackItem& it) { items_[n_++] = it; }
  StackItem& back() { return items_[n_ - 1]; }
  void pop_back() { --n_; }

 private:
  std::unique_ptr<StackItem[]> items_;
  size_t n_ = 0;
};

struct CallFrame {
  CodeAddr ret;                 // caller's code address to resume
  TempMark temp_mark;           // temporary area at entry
  uint16_t blk_size = 0;        // block this level runs (levels that loaded one)
  uint32_t blk_offset = 0;      // its code-file offset
  uint32_t blk_seg = 0;         // paragraph of the code area where it was placed
  int16_t residency = LOADED;
  int16_t blk_entry = 0;        // directory entry of that block (for traces)
};

// The variable entry that the name operand at one code address found, and what it was found
// under: the variable store's shape, the blocks read so far (a block read may put other code
// at that address) and the parameter level (which "%<digit>" names).
struct VarSite {
  const uint8_t* at = nullptr;
  uint32_t shape = 0;
  uint32_t loads = 0;
  int level = 0;
  int16_t entry = -1;
};
constexpr size_t kVarSites = 512;

// A condition piece read into a direct test (vm/branch_plans.h), found again by its code
// address and the blocks read so far.
struct BranchPlan {
  struct Operand {
    const uint8_t* name = nullptr;      // a variable's name literal, or
    const uint8_t* constant = nullptr;  // a constant's value
    uint8_t var_op = 0;                 // the variable instruction that reads `name`
  };
  // One comparison and what follows it: AND, OR, ANDNOT, ORNOT (6Ch-6Fh) and the next
  // term, or the condition end (58h, ADh).
  struct Term {
    Operand left, right;
    uint8_t compare = 0, then = 0;
  };
  static constexpr size_t kMaxTerms = 4;
  const uint8_t* at = nullptr;
  uint32_t loads = 0;
  bool plain = false;  // false: the piece has another form and always runs
  uint8_t terms = 0;
  std::array<Term, kMaxTerms> term{};
};
constexpr size_t kBranchPlans = 64;

struct Machine {
  // Registers of the running invocation.
  CodeAddr cur;               // base/size of the running segment and pc
  uint16_t origin = 0;        // invocation origin: code-relative operands add to it
  size_t stack_base = 0;      // evaluation stack depth at the start of the invocation
  EvalStack stack;

  int depth = 0;
  int param_level = 0;
  std::array<CallFrame, kMaxLevels> frames{};
  std::array<uint8_t, kMaxLevels> expect_type{};

  // Flags and codes.
  bool cmd_busy = false;
  bool db_readonly = false;
  int pending_error = 0;
  int last_error = 0;
  bool text_error = false;
  bool quit_request = false;
  bool esc_check = true;
  bool show_errors = true;
  bool msg_rearm = true;
  bool show_messages = true;
  int cond_mode = 0;
  int call_code_depth = 0;    // enclosing call_code invocations (abort receivers)
  // Statements and commands ended so far: work cached for one statement (a scan's condition
  // plan, made with the settings of the moment) is made again once this moves.
  uint32_t statements_ended = 0;

  // The restart point of a transfer of control.
  CodeAddr restart;

  std::FILE* trace = nullptr;  // --trace: one line per executed instruction
  // A bound on the instructions a run may execute (fuzzing): 0 is no bound. The dispatch
  // loop tests one flag for both the trace and the bound (`watched`, set by open_trace and
  // set_instruction_budget), so neither costs anything while off.
  uint64_t budget_left = 0;
  bool watched = false;

  // Set by a return instruction; the dispatch loop leaves with `ret`.
  bool returning = false;
  InvokeResult ret;

  // Name operands of variable instructions, by code address (vm/var_sites.h).
  std::array<VarSite, kVarSites> var_sites{};
  std::array<BranchPlan, kBranchPlans> branch_plans{};

  // The fixed two-entry record of opcode A7h.
  std::array<ValueRef, 2> pair_record{};
};

}  // namespace zent
