// The stack entries of a command instruction taken as they stand, values or code.
#pragma once
#include <cstddef>
#include <vector>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// Pops n entries (values or code addresses) and returns them in push order; fewer than n
// entries above the invocation base is an invalid instruction (fatal 30000).
std::vector<Operand> pop_operands(Engine& e, int n);
// The value of an entry where a value is required: a code address there names the constant
// that lies there (as pop_value reads it); one that holds none is an invalid instruction
// (fatal 30000).
ValueRef value_of(Engine& e, const Operand& o);
std::vector<ValueRef> values_of(Engine& e, const std::vector<Operand>& ops, size_t from, size_t n);

}  // namespace zent
