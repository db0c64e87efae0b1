// The rows of the rights tables as the checks read them: PASSTAB's grants and the base
// tables that VIEWS names for a view. Damaged rows never grant anything.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

struct GrantRow {
  bool sound = false;                 // PWPERM 1..5, PWUPDCOL >= 0 and a PWCOLIST that holds it
  std::array<uint8_t, 8> user{};      // PWUSERID as stored (scrambled)
  std::string table;                  // PWTABLE, blank-padded
  int perm = 0;                       // 1 SELECT, 2 UPDATE, 3 INSERT, 4 DELETE, 5 ALL
  int update_columns = 0;             // PWUPDCOL
  std::vector<std::string> columns;   // the first PWUPDCOL names of PWCOLIST
};

// Calls `fn` for each PASSTAB row in order until it returns false. False when PASSTAB exists
// but cannot be read as PASSTAB (a column missing or of another type); true otherwise, also
// when there is no PASSTAB.
bool for_each_grant(Engine& e, const std::function<bool(const GrantRow&)>& fn);
// Whether the row's PWUSERID, unscrambled, is PUBLIC or the current USER.
bool grant_names_user(const Engine& e, const GrantRow& g);

// The distinct VTABLE names of a view's VIEWS rows; nothing when VIEWS cannot be read.
std::optional<std::vector<std::string>> view_base_tables(Engine& e, std::string_view view);

// The index in a table's layout of the column named `name` with type `type` (0: any), or -1.
int layout_column(const Engine& e, int table, std::string_view name, int type);

}  // namespace zent
