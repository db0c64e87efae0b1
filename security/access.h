// Access rights: whether the current USER may read, update, insert into or delete from a
// table, and whether he has owner rights. Every operation that touches a table asks here
// right after finding it; the operations and the kind each asks for are listed in
// security/registry.h.
#pragma once
#include <optional>
#include <string_view>

namespace zent {

struct Engine;

enum class AccessKind : int { Read = 1, Update = 2, Insert = 3, Delete = 4 };

// Owner rights on the open database: message 93 without one, 186 without the rights.
bool check_owner(Engine& e);

// Whether the USER may access table `table` (catalog index) in this way; `column` names the
// one column an update changes. Refused: message 41. Owner rights allow everything; when
// PASSTAB has rows, the first row that applies decides and no applying row refuses; else
// the table's passwords decide. An update limited to columns by PASSTAB must name a column
// (each changed column is checked on its own). A view also needs the read right on each of
// its base tables. The rights tables (PASSTAB, RULES, VIEWS, VIEWWHER, COMPCOLS) take writes
// from the owner only.
bool check_access(Engine& e, int table, AccessKind kind, std::optional<std::string_view> column = std::nullopt);

// The modify and read tests of a pair of passwords, as a table's passwords are tested: the
// modify test passes when the modify password is the USER's, or when there is none and the
// read password is none or the USER's (a read password alone guards writes too); the read
// test when the modify test passes or the read password is none or the USER's.
struct PasswordTests {
  bool modify = false;
  bool read = false;
};
PasswordTests password_tests(bool no_read, bool read_is_user, bool no_modify, bool modify_is_user);
// The same for passwords held in clear (a form's): "NONE", blanks or nothing stand for none.
PasswordTests clear_password_tests(const Engine& e, std::string_view read_password,
                                   std::string_view modify_password);

// As check_access, setting no error (listings that skip what the USER may not read).
bool may_access(Engine& e, int table, AccessKind kind, std::optional<std::string_view> column = std::nullopt);

}  // namespace zent
