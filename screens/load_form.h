// load_form: reads the FORMS rows of one form into a FormDef, checks them, takes the form's
// tables in shared use (multi-user mode), applies the form's passwords and the read right on
// every table, and for EDIT selects the master rows. Every failure sets its message, frees
// the form and returns -1.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "screens/definition_rows.h"
#include "screens/form_def.h"
#include "selection/sort_compare.h"

namespace zent {

struct Engine;

// What a load does besides reading the definition (zdb reads a form without running it).
struct FormLoadOptions {
  bool check_mode = true;   // 556 and 47 for the mode
  bool take_tables = true;  // use_table under "EDIT" or "ENTER" in multi-user mode
  bool select_rows = true;  // EDIT: the selection of master rows
  bool check_rights = true; // the form's passwords and the read right on its and its lookups' tables
};

// The whole load: FORMS (400), the form's rows (498 with the name), then read_form, then for
// EDIT the selection with `where` (the header word and the bytes that follow, as an
// instruction carries a condition; 0: none) and `order` (may be null).
int load_form(Engine& e, FormDef& f, std::string_view name, FormMode mode, uint16_t where_header,
              const std::vector<uint8_t>& where, const SortOrder* order, const FormLoadOptions& opt = {});

// The definition from its rows: header, menus, tables, text lines, and the password check.
int read_form(Engine& e, FormDef& f, DefinitionSource& rows, FormMode mode, const FormLoadOptions& opt = {});

}  // namespace zent
