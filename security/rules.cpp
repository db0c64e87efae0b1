/*
 * Decides whether a row may be stored, by testing it against the validation rules that RULES holds
 * for its table. Loading groups the RULES rows by rule number, keeps the rules with a message row
 * for the table, and resolves their column names, values and keys once, so that testing works on
 * ready indexes. Testing walks the loaded rules in order and stops at the first one broken; a
 * condition gives true, false or -1 for an error, and -1 ends the walk at once. The loaded rules
 * and the row are only read while testing.
 */
#include "security/rules.h"

#include <memory>

#include "console/console.h"
#include "core/message_numbers.h"
#include "expr/operators/compare.h"
#include "expr/conditions/cond_compare.h"
#include "platform/bytes.h"
#include "security/access.h"
#include "security/rights_rows.h"
#include "security/rules_rows.h"
#include "engine/engine.h"
#include "core/errors.h"
#include "console/message_display.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"

namespace zent {

namespace {


bool is_value_test(int t) { return t >= kRuleExists && t <= kRuleContains; }
bool is_column_test(int t) { return t >= kRuleEqa && t <= kRuleLea; }

// The comparison kind of tests 3-8 and 13-18.
int kind_of(int test) {
  // Column tests are numbered 10 above the value test with the same comparison, so 14 (NEA)
  // becomes 4 and yields less-or-greater.
  switch (test >= kRuleEqa ? test - 10 : test) {
    case kRuleEq: return kCmpEqual;
    case kRuleNe: return kCmpLess | kCmpGreater;
    case kRuleGt: return kCmpGreater;
    case kRuleGe: return kCmpGreater | kCmpEqual;
    case kRuleLt: return kCmpLess;
    default: return kCmpLess | kCmpEqual;
  }
}

bool damaged(Engine& e, int32_t number, const char* why) {
  show_error_text(e, "Rule " + std::to_string(number) + " in RULES is damaged: " + why);
  return false;
}

bool missing_column(Engine& e, const std::string& name) {
  set_message_arg(e, name, 1);
  set_error(e, kMsgColumnNotInTable);
  return false;
}

// A value of `type` in an owned buffer: the type word, then the payload. Null when the text
// is empty or the null text; false when it does not read as the type.
bool value_of_type(Engine& e, const std::string& text, int type, std::vector<uint8_t>& out) {
  out.assign(2, 0);
  wr16(out.data(), uint16_t(type));
  if (type == T_TEXT || type == T_NOTE) {
    std::string chars = text;
    if (is_null_text(e, text)) chars.assign(kNullFormChars);
    out.resize(2 + text_payload_size(chars.size()), 0);
    wr16(out.data() + 2, uint16_t(chars.size()));
    std::copy(chars.begin(), chars.end(), out.begin() + 4);
    return true;
  }
  out.resize(2 + fixed_width(int16_t(type)), 0);
  if (text.empty() || is_null_text(e, text)) {
    wr32(out.data() + 2, kNullMarker);
    return true;
  }
  return read_as(e, text, int16_t(type), out.data() + 2).accepted();
}

// Texts compared without patterns: = and <> as the condition's plain equality (SET CASE),
// the orderings character by character ignoring case, a prefix being the smaller.
bool compare_texts_plain(Engine& e, const uint8_t* a, const uint8_t* b, int kind) {
  const bool na = is_null(a), nb = is_null(b);
  // Two nulls count as equal, so they satisfy =, >= and <=; a single null satisfies only <>.
  if (na || nb) return na && nb ? (kind & kCmpEqual) != 0 : kind == (kCmpLess | kCmpGreater);
  std::string_view x = text_view(a), y = text_view(b);
  while (!x.empty() && x.back() == ' ') x.remove_suffix(1);
  while (!y.empty() && y.back() == ' ') y.remove_suffix(1);
  if (kind == kCmpEqual || kind == (kCmpLess | kCmpGreater)) {
    const bool eq = cond_texts_equal(e, x, y);
    return kind == kCmpEqual ? eq : !eq;
  }
  int outcome = kCmpEqual;
  for (size_t i = 0;; ++i) {
    // With AB against ABC the loop gets to i = 2, where the first text has ended, and the outcome
    // is less.
    if (i == x.size() || i == y.size()) {
      outcome = x.size() == y.size() ? kCmpEqual : (i == x.size() ? kCmpLess : kCmpGreater);
      break;
    }
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    const unsigned char cx = uint8_t(fold(x[i])), cy = uint8_t(fold(y[i]));
    if (cx != cy) {
      outcome = cx < cy ? kCmpLess : kCmpGreater;
      break;
    }
  }
  // The outcome is one bit and kind is the set of bits accepted: for <= that is less plus equal,
  // so an outcome of less passes and greater gives 0.
  return (kind & outcome) != 0;
}

// Two values of the same type.
bool same_type_compare(Engine& e, const uint8_t* a, const uint8_t* b, int kind) {
  if (is_text_type(value_type(a))) return compare_texts_plain(e, a, b, kind);
  return compare_values(e, a, b, kind);
}

// ---- loading --------------------------------------------------------------------------

// The table of a column test's other column: TABLE2, or (none named) the tested table when
// it has the column, else the first table that has it.
int other_table(Engine& e, int tested, const RuleRow& r) {
  int t = -1;
  if (!r.table2.empty()) return find_table(e, r.table2, &t) == kTableFound ? t : -1;
  if (layout_column(e, tested, r.column2, 0) >= 0) return tested;
  for (int i = 0; i < table_count(e.storage); ++i)
    if (td_row_count(table_def(e.storage, i)) != -1 && layout_column(e, i, r.column2, 0) >= 0) return i;
  return -1;
}

// Needs out.table and out.layout filled in, since column1 is looked up there. A false return has
// already shown or set its error. key_notes counts across all rules of one load, not per rule.
bool prepare(Engine& e, TableRules& out, const RuleRow& r, size_t& key_notes, PreparedCondition& c) {
  if (r.connector < kRuleAnd || r.connector > kRuleOrNot) return damaged(e, r.number, "unknown connector");
  if (!is_value_test(r.test) && !is_column_test(r.test)) return damaged(e, r.number, "unknown test");
  c.connector = r.connector;
  c.test = r.test;
  c.column = layout_column(e, out.table, r.column1, 0);
  if (c.column < 0) return missing_column(e, r.column1);
  const ColumnLayout& col = out.layout.columns[size_t(c.column)];
  if (is_value_test(r.test)) {
    if (r.test >= kRuleEq && !value_of_type(e, r.value, col.type, c.value))
      return damaged(e, r.number, "a value that does not read as its column's type");
    return true;
  }
  c.table2 = other_table(e, out.table, r);
  if (c.table2 < 0) return damaged(e, r.number, "the other column's table is missing");
  c.column2 = layout_column(e, c.table2, r.column2, 0);
  if (c.column2 < 0) return missing_column(e, r.column2);
  const TableLayout l2 = table_layout(e, c.table2);
  const ColumnLayout& col2 = l2.columns[size_t(c.column2)];
  if (col2.type != col.type || (col.type == T_TEXT && col2.length != col.length))
    return damaged(e, r.number, "columns of different types");
  // A column compared with itself is not a same-row test, because that would compare the value
  // with itself. It goes through the table's other rows instead, which is how NEA on one column
  // demands unique values.
  c.same_row = c.table2 == out.table && c.column2 != c.column;
  // A key can find equal values but not larger or smaller ones, so only EQA and NEA use it. After
  // kMaxKeyNotes (20) such conditions in one load, later ones keep key_column at -1 and scan the
  // table, with the same meaning but more reading.
  if ((r.test == kRuleEqa || r.test == kRuleNea) && !c.same_row && key_notes < kMaxKeyNotes &&
      cd_key(column_def(e.storage, col2.column)) > 0) {
    c.key_column = col2.column;
    ++key_notes;
  }
  return true;
}

bool load_rules_of(Engine& e, int table, TableRules& out) {
  out = TableRules{};
  out.table = table;
  std::vector<RuleRow> rows;
  if (!read_rule_rows(e, rows)) return damaged(e, 0, "it is not the RULES table");
  if (rows.empty()) return true;
  out.layout = table_layout(e, table);
  const uint8_t* name = table_def(e.storage, table) + kTdName;
  size_t key_notes = 0;
  // Grouping relies on a rule's rows standing next to each other; the same number met again later
  // would start a new group.
  for (size_t i = 0; i < rows.size();) {
    size_t end = i;
    while (end < rows.size() && rows[end].number == rows[i].number) ++end;
    // A rule: its condition rows, then message rows naming the tables it applies to.
    const RuleRow* message = nullptr;
    bool any_message = false;
    size_t conditions = 0;
    for (size_t j = i; j < end; ++j) {
      if (!rows[j].sound) return damaged(e, rows[j].number, "a row without its numbers");
      if (rows[j].connector == kMessageRow) {
        any_message = true;
        if (!message && catalog_name_equal(rows[j].table1, std::string_view(reinterpret_cast<const char*>(name), 8)))
          message = &rows[j];
      } else {
        // With conditions strictly before messages, the conditions are the rows i to i +
        // conditions - 1. A rule starting at row 4 with two conditions and one message has
        // conditions 4 and 5, the message at 6 and end at 7.
        if (any_message) return damaged(e, rows[j].number, "a condition after its message");
        ++conditions;
      }
    }
    if (!any_message) return damaged(e, rows[i].number, "no message row");
    if (message) {
      if (conditions == 0 || conditions > kMaxRuleConditions) return damaged(e, rows[i].number, "its conditions");
      Rule rule;
      rule.number = rows[i].number;
      rule.message = message->value;
      for (size_t j = i; j < i + conditions; ++j) {
        PreparedCondition c;
        if (!prepare(e, out, rows[j], key_notes, c)) return false;
        rule.conditions.push_back(std::move(c));
      }
      out.rules.push_back(std::move(rule));
    }
    i = end;
  }
  return true;
}

// ---- testing --------------------------------------------------------------------------

struct RowUnderTest {
  const TableRules& rules;
  const TableInfo& now;
  const uint8_t* row;
  size_t len;
  int32_t under_test;
};

// Compares the tested column with the other column of each row of TABLE2 (or those its key
// names): EQA true at the first equal row; the others false at the first failing row.
int compare_with_rows(Engine& e, const RowUnderTest& u, const PreparedCondition& c, const uint8_t* v1) {
  const bool eqa = c.test == kRuleEqa;
  const int kind = kind_of(c.test);
  const bool same_table = c.table2 == u.rules.table;
  const TableLayout l2 = same_table ? TableLayout{} : table_layout(e, c.table2);
  const TableLayout& layout2 = same_table ? u.rules.layout : l2;
  auto decide = [&](const uint8_t* row2, size_t len2) -> int {  // 1 true, 0 false, -1 go on
    // Taking the mark for each row keeps a long scan from piling up temporary values. v1 was made
    // before the mark, so the reset leaves it alone.
    const TempMark mark = temp_mark(e);
    const uint8_t* v2 = row_value(e, layout2, size_t(c.column2), row2, len2);
    const bool r = same_type_compare(e, v1, v2, kind);
    temp_reset(e, mark);
    if (eqa && r) return 1;
    // With GTA, a value of 50 and other rows 10, 40 and 60, the first two return -1 and 60 returns
    // 0, which ends the search.
    if (!eqa && !r) return 0;
    return -1;
  };
  KeyValue kv;
  // When no key value can be formed for the row, control falls through to the full scan below.
  if (c.key_column >= 0 && column_key_value(u.rules.layout.columns[size_t(c.column)], u.row, u.len, &kv)) {
    std::vector<int32_t> positions;
    key_lookup(e, c.key_column, kv, positions);
    auto rec = std::make_unique<uint8_t[]>(kRecordBufferSize);
    for (int32_t pos : positions) {
      // The stored version of the row being changed is skipped. Otherwise a change that keeps a
      // unique value would be refused because of the row's own old copy.
      if (same_table && pos == u.under_test) continue;
      int32_t p = pos;
      if (read_row_at(e, p, rec.get()) != 1 || (same_table && p == u.under_test)) continue;
      const int d = decide(rec.get() + kRowHeaderSize, size_t(rec_length(rec.get())));
      if (d >= 0) return d;
    }
    return eqa ? 0 : 1;
  }
  // The scan reads the file: rows the command has appended and not yet written go out first
  // (the key path reads buffered rows where they are).
  flush_streams(e, c.table2);
  // The command's own table info is used for the tested table, because it counts rows appended so
  // far by this command.
  const TableInfo info = same_table ? u.now : table_info_load(e, c.table2);
  auto cur = std::make_unique<RowCursor>();
  scan_open(e, *cur, info);
  while (scan_next(e, *cur) == 1) {
    if (same_table && cur->current == u.under_test) continue;
    const int d = decide(cur->record + kRowHeaderSize, cur->length);
    if (d >= 0) return d;
  }
  // No row decided it: EQA found no equal and is false, the others found no counterexample and are
  // true. An empty other table gives the same results.
  return eqa ? 0 : 1;
}

// 1 true, 0 false, -1 the condition cannot be evaluated (an error is set).
int evaluate(Engine& e, const RowUnderTest& u, const PreparedCondition& c) {
  const TableLayout& l = u.rules.layout;
  const TempMark mark = temp_mark(e);
  const uint8_t* v1 = row_value(e, l, size_t(c.column), u.row, u.len);
  int result = 0;
  if (c.test == kRuleExists || c.test == kRuleFails) {
    // For a null value the left side is true, so FAILS gives 1 and EXISTS 0; for a non-null value
    // it is the reverse.
    result = is_null(v1) == (c.test == kRuleFails);
  } else if (c.test == kRuleContains) {
    if (!is_text_type(value_type(v1))) {
      set_error(e, kMsgWrongType);
      result = -1;
    } else {
      result = contains_test(e, v1, c.value.data() + 2);
    }
  } else if (is_value_test(c.test)) {
    result = same_type_compare(e, v1, c.value.data() + 2, kind_of(c.test));
  } else if (c.same_row) {
    result = same_type_compare(e, v1, row_value(e, l, size_t(c.column2), u.row, u.len), kind_of(c.test));
  } else {
    result = compare_with_rows(e, u, c, v1);
  }
  temp_reset(e, mark);
  return result;
}

// The conditions from the last to the first: a decisive outcome ends the walk; the first
// condition is always joined by AND.
int rule_holds(Engine& e, const RowUnderTest& u, const Rule& rule) {
  // Going backwards gives the grouping of a left-to-right reading, with no precedence of AND over
  // OR. For A OR B AND C, a false C returns 0, otherwise a true B returns 1, otherwise A decides:
  // (A OR B) AND C. Conditions in front of the deciding one are not evaluated, so they can't raise
  // an error either.
  for (size_t i = rule.conditions.size(); i-- > 0;) {
    const PreparedCondition& c = rule.conditions[i];
    const int v = evaluate(e, u, c);
    if (v < 0) return -1;
    const int connector = i == 0 ? kRuleAnd : c.connector;
    switch (connector) {
      case kRuleAnd: if (!v) return 0; break;
      case kRuleOr: if (v) return 1; break;
      case kRuleAndNot: if (v) return 0; break;
      default: if (!v) return 1; break;
    }
  }
  return 1;
}

}  // namespace

bool load_rules(Engine& e, int table, TableRules& out) {
  out = TableRules{};
  out.table = table;
  // With the setting off the set stays empty, and an empty set lets each row through.
  if (!e.values.settings.rules_check) return true;
  return load_rules_of(e, table, out);
}

bool rules_allow(Engine& e, const TableRules& rules, const TableInfo& now, const uint8_t* row, size_t len,
                 int32_t under_test) {
  const RowUnderTest u{rules, now, row, len, under_test};
  for (const Rule& rule : rules.rules) {
    const int holds = rule_holds(e, u, rule);
    if (holds < 0) return false;
    if (holds == 0) {
      beep(e);
      show_error_text(e, rule.message);
      return false;
    }
  }
  return true;
}

// The result points into rules.rules, so it is valid only as long as that set is kept unchanged. A
// nullptr alone doesn't mean the row passed; failed has to be checked as well.
const Rule* rules_first_violation(Engine& e, const TableRules& rules, const TableInfo& now, const uint8_t* row,
                                  size_t len, int32_t under_test, bool& failed) {
  failed = false;
  const RowUnderTest u{rules, now, row, len, under_test};
  for (const Rule& rule : rules.rules) {
    const int holds = rule_holds(e, u, rule);
    if (holds < 0) {
      failed = true;
      return nullptr;
    }
    if (holds == 0) return &rule;
  }
  return nullptr;
}

bool set_rules_checking(Engine& e, bool on, const LoadInProgress* loading) {
  if (!check_owner(e)) return false;
  Settings& s = e.values.settings;
  if (!on || s.rules_check) {
    s.rules_check = on;
    return true;
  }
  if (loading && !loading->keys_current) {
    TableRules rules;
    // load_rules would return an empty set here, since the setting is still off.
    if (!load_rules_of(e, loading->table, rules)) return false;
    for (const Rule& r : rules.rules)
      for (const PreparedCondition& c : r.conditions) {
        // A condition like this may be answered through the key, which may lack the rows loaded so
        // far, so a duplicate among them would go unnoticed.
        const bool self = is_column_test(c.test) && c.table2 == rules.table && c.column2 == c.column;
        if (self && cd_key(column_def(e.storage, rules.layout.columns[size_t(c.column)].column)) > 0) {
          show_error_text(e, "The table has a rule like:");
          put_text(e, "  colname1 IN tblname1 NEA colname1 IN tblname1 ");
          new_line(e);
          put_text(e, "  So you cannot set rules on in the middle of the data loading");
          new_line(e);
          return false;
        }
      }
  }
  s.rules_check = true;
  return true;
}

std::string rules_setting_line(const Engine& e) {
  return e.values.settings.rules_check ? "(RULES    ) ON  Check data validation RULES"
                                       : "(RULES    ) OFF Does not check data validation RULES";
}

}  // namespace zent
