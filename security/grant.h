// GRANT: rights on a table for users or PUBLIC, kept as rows of PASSTAB (created on first
// need). No instruction invokes it; the restore of a definition dump and PROJECT do.
#pragma once
#include <string>
#include <vector>

namespace zent {

struct Engine;

enum GrantRight : int { kGrantSelect = 1, kGrantUpdate = 2, kGrantInsert = 3, kGrantDelete = 4, kGrantAll = 5 };

struct GrantRequest {
  std::vector<std::string> users;            // scrambled, as password operands arrive
  bool to_public = false;
  std::string table;
  std::vector<int> rights;                   // GrantRight values
  std::vector<std::string> update_columns;   // UPDATE limited to these; empty: every column
};

// With owner rights (93, 186): one PASSTAB row per user (PUBLIC too when asked) and right.
// Errors 2038 (no such table, argument 1), -18 (no such column, argument 1), 198 (a user
// that cannot be a password), an error text for a right outside 1..5. Nothing is written when a check
// fails. The number of rows written, or -1.
int grant_rights(Engine& e, const GrantRequest& g);
// The same without the owner check: the grant that PROJECT makes for its new table.
int grant_rights_unchecked(Engine& e, const GrantRequest& g);

}  // namespace zent
