// The rows of RULES as stored: read in order, appended by the rule definition.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zent {

struct Engine;

struct RuleRow {
  int32_t number = 0;
  int32_t connector = 0;  // -1 in a message row
  std::string column1, table1;
  int32_t test = 0;
  std::string column2, table2;
  std::string value;      // the message in a message row
  bool sound = true;      // the integers are present (not null)
};

constexpr int32_t kMessageRow = -1;

// The rows of RULES in order; empty when there is no RULES. False when RULES exists but is
// not the RULES table (a column missing or of another type).
bool read_rule_rows(Engine& e, std::vector<RuleRow>& out);

// Appends rows to RULES (created when missing). False with an error set when it cannot.
bool append_rule_rows(Engine& e, const std::vector<RuleRow>& rows);

// The NUMRULE of RULES' last row, 0 when it has none.
int32_t last_rule_number(Engine& e);

}  // namespace zent
