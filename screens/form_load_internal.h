// The pieces of read_form, shared by its files.
#pragma once
#include <string>
#include <string_view>

#include "screens/definition_rows.h"
#include "screens/form_def.h"
#include "screens/load_form.h"

namespace zent::form_load {

// A failure: the message is set; read_form frees the form.
constexpr int kFailed = -1;

// The rows of a form while its header and tables are read: running out is message 440.
bool definition_line(Engine& e, DefinitionSource& rows, std::string& line);
// A colour column pair: 0-15, else not given; none at all on a monochrome screen.
int colour(const Engine& e, std::string_view line, size_t first);
// Message 669 naming the table.
int field_misfit(Engine& e, std::string_view table);
// Whether a default text is one of the default words or reads as a value of `type`.
bool default_fits(Engine& e, std::string_view text, int type);
// A variable named by a field or an expression: made with the type and the null value
// unless it exists.
void make_variable(Engine& e, std::string_view name, int type);
// The catalog table of a name: 2038 with the name, 24 for a view. -1 on failure.
int form_table(Engine& e, std::string_view name);

// The table line and what follows it, for table `index` of the form.
int read_table(Engine& e, FormDef& f, DefinitionSource& rows, int index, const FormLoadOptions& opt);
// The fields and expressions of a table.
int read_fields(Engine& e, FormDef& f, FormTable& t, DefinitionSource& rows);
int read_exprs(Engine& e, FormDef& f, FormTable& t, DefinitionSource& rows, const FormLoadOptions& opt);

}  // namespace zent::form_load
