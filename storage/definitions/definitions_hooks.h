// Where the definition statements call other layers: the multi-user lock
// (storage/locks/locks.cpp), passwords and access rights, computed columns and validation rules.
// Those layers implement these functions.
#pragma once
#include <string_view>
#include <vector>

namespace zent {

struct Engine;
struct ColumnSpec;
struct RuleEntry;

// Multi-user: takes the database lock exclusively under the name "DEFINE"; it stays held,
// across the ends of commands, until definition_unlock. False with an error set when it
// cannot be taken.
bool definition_lock(Engine& e);
void definition_unlock(Engine& e);

// Whether the current USER has owner rights on the open database (no error set).
bool definition_owner_rights(Engine& e);

// Completes the definition of a computed column before its table is created: an existing
// computed column (its 0-based directory index) gets its expression text rebuilt. A pending
// column (existing_column -1) is left as declared: without a type it takes its
// expression's when the table is created (storage/computed/computed_define.cpp). False with an
// error set when it cannot.
bool definition_computed_column(Engine& e, ColumnSpec& spec, int existing_column);

// Defines a validation rule of the open database from its message and conditions: the
// rule's number, or -1 with an error set.
int rule_define(Engine& e, std::string_view message, const std::vector<RuleEntry>& conditions);

}  // namespace zent
