// A form as ENTER and EDIT run it: what load_form reads from the FORMS rows of one name.
// Every count, rectangle and colour is what the rows say, checked only as far as the load
// checks them; lists hold what the rows hold (never sized by a count), and the run-time
// clips rectangles to the 25 x 80 screen.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screens/lookups.h"
#include "values/settings.h"

namespace zent {

struct Selection;
struct CondRun;

constexpr int kMaxFormTables = 5;
constexpr int kMaxLinkPairs = 128;
constexpr int kMaxLinkColumns = 40;
constexpr int kMaxLookupNames = 8;
constexpr int kMaxFormTextLines = 110;
constexpr int kFormPageRows = 22;
constexpr int kEditMenuItems = 8;
constexpr int kEnterMenuItems = 5;
constexpr int kNoColour = -1;  // not given: the next level's colour, at the top the system's

enum class FormMode { Enter, Edit };

// The words of the menu item numbers 1-12 ("" outside).
std::string_view menu_item_word(int item);

struct FormMenu {
  std::vector<int> items;  // the item numbers, then -1
  std::string title;
};

struct FormRect {
  int top = 0, left = 0, bottom = 0, right = 0;
};

struct FormRegion {
  int lead = 0;        // the first token
  int rows = 0;        // rows the region shows
  FormRect area;       // on the screen, rows and columns from 1
  FormRect band;       // the first row's band, offsets from the area's top-left corner
  int last = 0;        // the eleventh token
  int page = 0;
};

struct FormField {
  int column = -1;       // layout index of the column, or the field's index for a variable
  int expr = -1;         // index of the expression tied to it, or -1
  std::string name;
  int type = 0;          // 1..8
  bool variable = false;
  bool computed = false;  // a computed column (negative type on the line)
  FormRect rect;
  int options = -1;      // field_options (-1: not given)
  int fg = kNoColour, bg = kNoColour;  // resolved: field, else table, else header
  int stored = 0;        // the first value from column 39
  std::vector<int> recalc;  // expression numbers from 1
  std::vector<int> second;
  std::string default_text;
  int width = 0, size = 0, page = 0;

  bool editable_in_edit() const;    // hundreds digit of options
  bool editable_in_enter() const;   // tens digit
  bool offers_to_lower() const;     // units digit 0
};

struct FormExpr {
  int column = -1;       // layout index of the target column, or -1 for a variable
  std::string target;
  int type = 0;
  bool variable = false;
  int kind = 1;          // 1 value, 2 lookup, 3 row lookup
  bool required = false;
  bool found = true;     // the last lookup's outcome
  bool has_default = false;
  std::string text;      // the expression text
  std::vector<uint8_t> code;  // kind 1: the compiled expression, length word first
  int lookup = -1;       // kinds 2 and 3: index in the table's lookups
  int row_table = -1;    // kind 3: the form table whose row it finds
  std::string default_text;
};

struct FormTable {
  int table = -1;        // catalog index
  std::string name;
  int field_count = 0, expr_count = 0, third = 0;
  int fg = kNoColour, bg = kNoColour;  // resolved: table, else header
  int region_token = 0;
  int options = -1;      // table_options (-1: not given)
  int lookup_flag = 0;
  std::vector<std::string> lookup_names;  // at most 8
  std::optional<FormRegion> region;
  std::vector<FormField> fields;
  std::vector<FormExpr> exprs;
  std::vector<std::string> link_columns;  // at most 40
  // The link pairs of this table lie in [link_begin, link_end[kMaxFormTables-1]); those with
  // earlier table r end at link_end[r] (and begin where those with r - 1 end).
  int link_begin = 0;
  std::array<int, kMaxFormTables> link_end{};
  LookupSet lookups;

  bool has_region() const { return region.has_value(); }
  int change_rule() const;       // units digit: 0 no change, 1 ask, other: change
  bool deletes_lower() const;    // tens digit 1
  bool allows_delete() const;    // hundreds digit 1
  bool allows_add() const;       // thousands digit 1
};

struct LinkPair {
  int table = 0, column = -1;              // form table and its column (layout index)
  int upper_table = 0, upper_column = -1;  // the earlier table and its namesake
};

struct FormDef {
  FormDef();
  ~FormDef();
  FormDef(const FormDef&) = delete;
  FormDef& operator=(const FormDef&) = delete;

  std::string name;
  FormMode mode = FormMode::Enter;
  int master = -1;             // catalog index of the master table
  std::string master_name;
  int table_count = 0;
  int text_count = 0;          // as the header says
  int fg = kNoColour, bg = kNoColour;
  int options = -1;            // form_options (-1: not given)
  Secret read_password, modify_password;  // as the header gives them ("NONE": none)
  FormMenu edit_menu, enter_menu;
  std::vector<FormTable> tables;
  std::vector<LinkPair> links;
  std::vector<std::string> text_lines;  // at most 110
  int pages = 0;
  bool read_only = false;

  // EDIT: the selection of master rows (positioned before its first row).
  std::unique_ptr<CondRun> where;
  std::unique_ptr<Selection> rows;

  bool usable_with_enter() const;
  bool usable_with_edit() const;
  bool clears_at_end() const;
  bool clears_at_start() const;
  bool shows_status_lines() const;
};

// Closes the form's selection and frees everything (the command's end does it too).
void free_form(Engine& e, FormDef& f);

}  // namespace zent
