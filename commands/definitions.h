// The definition statements (instruction 6Bh).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/operand_forms.h"

namespace zent {

struct Engine;

// 6Bh definition statements.
struct DefineBeginOperands {
  std::optional<Name> database;  // at most 70 characters, upper-cased
};
struct DefineOwnerPasswordOperands {
  Name password;  // at most 8 characters (cut: too long)
};
struct DefineColumnOperands {
  Name column;
  int type = 0;   // (W / 256) AND 0Fh
  int key = 0;    // W AND 0Fh
  std::optional<int32_t> length;  // W AND F0h not 0
  std::optional<std::string> expression;  // statement 3
};
struct DefineTableOperands {
  Name table;
  std::vector<Name> columns;
};

// The seven entries of one rule condition; a null entry is empty (codes 0).
struct RuleCondition {
  int32_t connector = 0;
  Name column1, table1;
  int32_t boolean = 0;
  Name column2, table2;
  std::string value;  // at most 40 characters
};
struct DefineRuleOperands {
  std::string message;  // at most 40 characters
  std::vector<RuleCondition> conditions;
};
struct DefineTablePasswordOperands {
  bool modify = false;  // statement 7; statement 6 is the read password
  Name table;
  Name password;        // at most 8 characters (cut: too long)
};
struct DefineEndOperands {};

void op_define_begin(Engine& e, const DefineBeginOperands& o);
void op_define_owner_password(Engine& e, const DefineOwnerPasswordOperands& o);
void op_define_column(Engine& e, const DefineColumnOperands& o);
void op_define_table(Engine& e, const DefineTableOperands& o);
void op_define_rule(Engine& e, const DefineRuleOperands& o);
void op_define_table_password(Engine& e, const DefineTablePasswordOperands& o);
void op_define_end(Engine& e, const DefineEndOperands& o);

}  // namespace zent
