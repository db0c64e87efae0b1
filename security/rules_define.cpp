// The rule definition statement of the definition block: checks every condition, then
// appends the rule's condition rows and its message rows to RULES.
#include <string>
#include <vector>

#include "core/message_numbers.h"
#include "security/access.h"
#include "security/rights_rows.h"
#include "security/rules.h"
#include "security/rules_rows.h"
#include "engine/engine.h"
#include "core/errors.h"
#include "console/message_display.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/catalog/table_info.h"
#include "values/conversions.h"
#include "values/formats.h"

namespace zent {

namespace {

constexpr size_t kRuleTextMax = 40;

int fail(Engine& e, int error, const std::string& arg = {}) {
  if (!arg.empty()) set_message_arg(e, arg, 1);
  set_error(e, error);
  return -1;
}

std::string name_text(std::string_view name) {
  uint8_t f[8];
  catalog_name_field(name, f);
  return catalog_name_text(f);
}

bool is_table(const Engine& e, int t) { return td_row_count(table_def(e.storage, t)) != -1; }

// Where a condition's column is: in the named table, or (none named) in the first table that
// has it. The column's layout entry; -1 with the error set when it is missing.
struct Found {
  int table = -1;
  ColumnLayout column;
};
int find_rule_column(Engine& e, const std::string& table, const std::string& column, Found& out) {
  if (!table.empty()) {
    if (find_table(e, table, &out.table) == kTableMissing) return fail(e, kMsgNoSuchTable, name_text(table));
  } else {
    for (int t = 0; t < table_count(e.storage) && out.table < 0; ++t)
      if (layout_column(e, t, column, 0) >= 0) out.table = t;
    if (out.table < 0) return fail(e, kMsgColumnNotInTable, name_text(column));
  }
  const int at = layout_column(e, out.table, column, 0);
  if (at < 0) return fail(e, kMsgColumnNotInTable, name_text(column));
  out.column = table_layout(e, out.table).columns[size_t(at)];
  return 0;
}

bool reads_as(Engine& e, const std::string& text, int type) {
  if (type == 3 || type == 8 || is_null_text(e, text)) return true;
  uint8_t payload[8];
  return read_as(e, text, int16_t(type), payload).accepted();
}

bool known_test(int t) { return (t >= kRuleExists && t <= kRuleContains) || (t >= kRuleEqa && t <= kRuleLea); }

}  // namespace

int rule_define(Engine& e, std::string_view message, const std::vector<RuleEntry>& conditions) {
  if (conditions.size() > kMaxRuleConditions) return fail(e, kMsgRuleTooManyConditions);
  // RULES decides what rows may be stored: the owner's alone (the USER may have changed since
  // the block began).
  if (!check_owner(e)) return -1;
  if (conditions.empty()) {
    show_error_text(e, "A rule needs at least one condition");
    return -1;
  }
  std::vector<std::string> named;  // the columns that a table of the rule must have
  for (size_t i = 0; i < conditions.size(); ++i) {
    const RuleEntry& c = conditions[i];
    if (c.connector < kRuleAnd || c.connector > kRuleOrNot || !known_test(c.boolean)) {
      show_error_text(e, "Condition " + std::to_string(i + 1) + " of the rule has an unknown connector or test");
      return -1;
    }
    Found one;
    if (find_rule_column(e, c.table1, c.column1, one) < 0) return -1;
    if (c.table1.empty()) named.push_back(c.column1);
    if (c.boolean <= kRuleContains) {
      if (c.boolean >= kRuleEq && !reads_as(e, c.value, one.column.type)) return fail(e, kMsgRuleBadValue);
    } else {
      if (c.column2.empty()) return fail(e, kMsgRuleNoOtherColumn);
      Found two;
      if (find_rule_column(e, c.table2, c.column2, two) < 0) return -1;
      if (two.column.type != one.column.type || (one.column.type == 3 && two.column.length != one.column.length))
        return fail(e, kMsgRuleOtherType);
      if (c.table2.empty()) named.push_back(c.column2);
    }
    if (!catalog_name_equal(c.table1, conditions[0].table1)) return fail(e, kMsgRuleAnotherTable);
  }

  const int32_t number = last_rule_number(e) + 1;
  std::vector<RuleRow> rows;
  for (const RuleEntry& c : conditions) {
    RuleRow r;
    r.number = number;
    r.connector = c.connector;
    r.column1 = c.column1;
    r.table1 = c.table1;
    r.test = c.boolean;
    r.column2 = c.column2;
    r.table2 = c.table2;
    r.value = c.value.substr(0, kRuleTextMax);
    rows.push_back(r);
  }
  RuleRow m;
  m.number = number;
  m.connector = kMessageRow;
  m.value = std::string(message.substr(0, kRuleTextMax));
  if (!conditions[0].table1.empty()) {
    m.table1 = conditions[0].table1;
    rows.push_back(m);
  } else {
    // No table named: the rule applies to every table (not view) that has its columns.
    for (int t = 0; t < table_count(e.storage); ++t) {
      if (!is_table(e, t)) continue;
      bool all = true;
      for (const std::string& n : named) all = all && layout_column(e, t, n, 0) >= 0;
      if (!all) continue;
      m.table1 = catalog_name_text(table_def(e.storage, t) + kTdName);
      rows.push_back(m);
    }
    if (rows.size() == conditions.size()) return fail(e, kMsgColumnNotInTable, name_text(conditions[0].column1));
  }
  if (!append_rule_rows(e, rows)) return -1;
  return number;
}

}  // namespace zent
