// The definition statements (instruction 6Bh) as the interpreter hands them over.
#include "commands/definitions.h"
#include "engine/engine.h"
#include "security/passwords.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_internal.h"

namespace zent {

// A missing name goes on as nullopt, which stays distinct from an empty name. The cut flag travels
// with the text, since the shortened text alone no longer shows that it was too long.
void op_define_begin(Engine& e, const DefineBeginOperands& o) {
  if (o.database) define_begin(e, std::string_view(o.database->text), o.database->cut);
  else define_begin(e, std::nullopt);
}

// The permission test runs first; on refusal the password stays as it was and nothing is reported
// from here.
void op_define_owner_password(Engine& e, const DefineOwnerPasswordOperands& o) {
  if (definition_statement_allowed(e)) set_owner_password(e, o.password.text, o.password.cut);
}

void op_define_column(Engine& e, const DefineColumnOperands& o) {
  ColumnStatement c;
  c.name = o.column.text;
  c.name_too_long = o.column.cut;
  c.type = o.type;
  c.length = o.length;
  c.expression = o.expression;
  // Key codes run from 0 to 15 and collapse to a flag: 0 means no key, 1 or 7 alike mean a key.
  c.key = o.key != 0;
  define_column(e, c);
}

void op_define_table(Engine& e, const DefineTableOperands& o) {
  std::vector<std::string> columns;
  columns.reserve(o.columns.size());
  for (const Name& n : o.columns) columns.push_back(n.text);
  define_table(e, o.table.text, columns);
}

void op_define_rule(Engine& e, const DefineRuleOperands& o) {
  std::vector<RuleEntry> conditions;
  conditions.reserve(o.conditions.size());
  // The seven entries are filled by position, so their order must match RuleEntry's fields;
  // swapping two of the strings would still compile.
  for (const RuleCondition& c : o.conditions)
    conditions.push_back(RuleEntry{c.connector, c.column1.text, c.table1.text, c.boolean, c.column2.text,
                                   c.table2.text, c.value});
  define_rule(e, o.message, conditions);
}

// Behind the same permission test as the owner password; the modify flag picks which of the
// table's two passwords is set.
void op_define_table_password(Engine& e, const DefineTablePasswordOperands& o) {
  if (definition_statement_allowed(e)) set_table_password(e, o.table.text, o.password.text, o.password.cut, o.modify);
}

void op_define_end(Engine& e, const DefineEndOperands&) { define_end(e); }

}  // namespace zent
