// LIST: what the open database holds (tables, columns, rules, views, access rights), line by
// line on the output channel, paged by the page length (0 counts as 32767). Only tables and
// views the USER may read are listed; COMPCOLS and PASSTAB never.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace zent {

struct Engine;

// Kinds 0 and 7 the summary, 1 and 9 every table's details, 2 all column definitions, 3
// nothing, 4 the forms, 5 the reports, 6 the rules, 8 the named table's details, 10 the
// view names, 11 the named view, 12 every view. Errors: 93, 41 (COMPCOLS or PASSTAB named,
// or a table the USER may not read), 2038, 43 (no views), 400, 651.
void list_database(Engine& e, int kind, std::optional<std::string_view> name);

// The access rights (PASSTAB), for the owner only (186): filtered by table, by user
// identifier and by a set of rights (bits 1 DELETE, 2 INSERT, 4 SELECT, 8 UPDATE, 16 ALL;
// 0 all of them).
struct RightsFilter {
  std::optional<std::string> table;
  std::optional<std::string> user;
  int rights = 0;
};
void list_rights(Engine& e, const RightsFilter& f);

}  // namespace zent
