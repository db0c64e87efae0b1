// The stored definition of views: a view is a table_def with row count -1 and no keys; which
// table supplies each of its columns is kept in VIEWS (VIEWNAME, VCOLNAME, VTABLE), its
// condition in VIEWWHER (VIEWNAME, VIEWWHER: the tokens of storage/views/view_where.h).
// Defining and reading views: selection/views/.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

constexpr int kMaxViewTables = 5;

// One VIEWS row of a view.
struct ViewSource {
  std::string column;  // VCOLNAME without trailing blanks
  std::string table;   // VTABLE
};
// The VIEWS rows of the view named `view`, in file order. False when the database has no
// VIEWS table (or one that is not VIEWS' own).
bool view_sources(Engine& e, std::string_view view, std::vector<ViewSource>& out);
// The names of the view's tables: the distinct VTABLE values in the order of their first
// appearance.
std::vector<std::string> view_table_names(const std::vector<ViewSource>& sources);
// The catalog indexes of the view's tables that exist (catalog index `view`).
std::vector<int> view_listed_tables(Engine& e, int view);

// The view's stored condition rebuilt as text: 1 and the text, 0 when it has none, -1
// (error -16) when the VIEWWHER note is damaged. A note whose counts pass the stored limit
// is the consistency failure of the view reader (the program ends).
int view_condition_text(Engine& e, std::string_view view, std::string& text);

}  // namespace zent
