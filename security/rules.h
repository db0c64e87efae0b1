// Validation rules: loading the rules of one table from RULES, prepared once for a command,
// and testing a new or changed row against them. A row that violates a rule is refused
// with the rule's message ("-ERROR- " and the text); the caller does not store it.
//
// The callers are the operations that add rows (after the computed columns, before the row
// is added) and the rewrite callers (before a changed row replaces the old one).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/catalog/table_info.h"

namespace zent {

struct Engine;

enum RuleTest : int {
  kRuleExists = 1, kRuleFails = 2, kRuleEq = 3, kRuleNe = 4, kRuleGt = 5, kRuleGe = 6, kRuleLt = 7,
  kRuleLe = 8, kRuleContains = 9, kRuleEqa = 13, kRuleNea = 14, kRuleGta = 15, kRuleGea = 16,
  kRuleLta = 17, kRuleLea = 18,
};
enum RuleConnector : int { kRuleAnd = 0, kRuleOr = 1, kRuleAndNot = 2, kRuleOrNot = 3 };

// One condition, prepared against the tested table.
struct PreparedCondition {
  int connector = kRuleAnd;
  int test = 0;
  int column = -1;                // layout index in the tested table
  std::vector<uint8_t> value;     // value tests: type word and payload of the column's type
  bool same_row = false;          // column tests: another column of the same row
  int table2 = -1;                // column tests: the other table
  int column2 = -1;               // its layout index (the same row: in the tested table)
  int key_column = -1;            // EQA / NEA through this column's key (directory index)
};

struct Rule {
  int32_t number = 0;
  std::vector<PreparedCondition> conditions;
  std::string message;
};

constexpr size_t kMaxRuleConditions = 10;
constexpr size_t kMaxKeyNotes = 20;

// The rules of one table for one command.
struct TableRules {
  int table = -1;
  TableLayout layout;
  std::vector<Rule> rules;
  bool active() const { return !rules.empty(); }
};

// Loads and prepares the rules of `table` (none when the RULES setting is off, when RULES
// does not exist or has none for it). False, with an error set, when the command must end: a
// rule names a column the table does not have (-18), or RULES is damaged.
bool load_rules(Engine& e, int table, TableRules& out);

// Tests a row of the table (its data, `len` bytes). `now` is the table as the command holds
// it (rows it appended count); `under_test` is the position of the row being changed (0 for
// a new row): scans of the same table skip it. True when every rule holds; false after the
// first violated rule's message was shown, or with an error set when a condition could not
// be evaluated (CONTAINS on a column that is no text: 2179).
bool rules_allow(Engine& e, const TableRules& rules, const TableInfo& now, const uint8_t* row, size_t len,
                 int32_t under_test);

// As rules_allow, showing nothing: the first rule the row violates, or nullptr when every rule
// holds or when a condition could not be evaluated (`failed` set, with the error).
const Rule* rules_first_violation(Engine& e, const TableRules& rules, const TableInfo& now, const uint8_t* row,
                                  size_t len, int32_t under_test, bool& failed);
// The RULES setting (SET RULES, the check / nocheck of a data load): owner rights (186).
// Turning it on while `loading` a table whose keys the load cannot keep current is refused
// when one of its rules compares a keyed column with itself in the same table; rules stay
// off and three lines say why. True when the setting is as asked afterwards.
struct LoadInProgress {
  int table = -1;
  bool keys_current = true;
};
bool set_rules_checking(Engine& e, bool on, const LoadInProgress* loading = nullptr);

// The settings listing's line for the RULES setting.
std::string rules_setting_line(const Engine& e);

}  // namespace zent
