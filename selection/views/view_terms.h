// The terms of a condition that a view read tests early, from the selection's term walk
// (cond_view_terms): the terms of the first sequence joined by AND (so every row the whole
// condition keeps satisfies each of them), a group with an OR inside taken whole, terms
// with IN, LIMIT or code whose columns cannot be named left to the whole condition. Each
// term can be run on its own, and so can the right-hand operand of a comparison.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/code_addr.h"
#include "expr/conditions/conditions.h"

namespace zent {

constexpr size_t kMaxViewTerms = 20;

// A piece of a condition's code made runnable alone: a copy of the sequence's code in which
// the sequence's first instruction jumps to the piece and the instruction after the piece
// ends the invocation (returning the truth of a term, the value of an operand), so that
// push-constant operands keep their origin.
struct CodePiece {
  std::vector<uint8_t> bytes;
  uint16_t origin = 0;
  bool empty() const { return bytes.empty(); }
  CodeAddr address() const;
};

struct EarlyTerm {
  uint8_t op = 0;              // the term instruction (5Ah for a group)
  std::string left;            // the left operand's column name, "" when it is not one word
  std::vector<std::string> names;  // the column names its code reads (at most 10)
  CodePiece code;              // the whole term: leaves its truth value
  CodePiece right;             // a comparison's right-hand operand: leaves its value
};

// At most 20 terms. False when the code cannot be walked (the terms found so far stay).
bool view_early_terms(const CondView& cond, std::vector<EarlyTerm>& out);

}  // namespace zent
