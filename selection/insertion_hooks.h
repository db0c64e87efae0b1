// Where the insertion of rows asks the validation rules.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zent {

struct Engine;

// Rule checking for table `table`: prepares its rules; true when rows must be tested.
bool insertion_rules_prepare(Engine& e, int table);
// Whether the row may be stored; a refusal leaves its error pending.
bool insertion_rules_allow(Engine& e, int table, const uint8_t* row, size_t len);

}  // namespace zent
