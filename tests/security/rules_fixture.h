// Tables with rows and rules: rows are added the way the insertion layer adds them (the
// rules asked first), in one append stream per command.
#pragma once
#include <optional>

#include "platform/bytes.h"
#include "security/rules.h"
#include "tests/security/security_fixture.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows_format.h"

namespace zent::security_test {

// One column value of a test row: an integer, a text, or null.
struct Cell {
  std::optional<int32_t> number;
  std::optional<std::string> text;
  Cell() = default;
  Cell(int32_t n) : number(n) {}
  Cell(const char* t) : text(t) {}
  static Cell null() { return Cell(); }
};

inline ColumnSpec keyed_col(const char* name, int type, int length = 1) { return ColumnSpec{name, "", type, length, true}; }

class RulesTest : public SecurityTest {
 protected:
  // One command adding rows to a table: its rules loaded once, one append stream.
  class Command {
   public:
    // `hold_keys`: the table's keys stay open across the rows, as a command's would.
    Command(RulesTest& f, int table, bool hold_keys = true) : f_(f), info_(table_info_load(f.e(), table)) {
      loaded_ = load_rules(f.e(), table, rules_);
      if (hold_keys) hold_ = std::make_unique<KeyHold>(f.e(), table);
      open_append(f.e(), stream_, info_);
    }
    ~Command() {
      close_append(f_.e(), stream_);
      hold_.reset();
      table_info_store(f_.e(), info_);
    }
    bool loaded() const { return loaded_; }
    // True when the row passed the rules and was added.
    bool add(const std::vector<Cell>& cells) {
      size_t len = f_.build(rules_.table, cells, row_);
      if (!rules_allow(f_.e(), rules_, info_, row_, len, 0)) return false;
      insert_row(f_.e(), info_, stream_, row_, len);
      return true;
    }
    const TableRules& rules() const { return rules_; }
    const TableInfo& info() const { return info_; }

   private:
    RulesTest& f_;
    TableInfo info_;
    TableRules rules_;
    std::unique_ptr<KeyHold> hold_;
    AppendStream stream_;
    bool loaded_ = false;
    uint8_t row_[kMaxRowLength];
  };

  size_t build(int table, const std::vector<Cell>& cells, uint8_t* row) {
    const TableLayout l = table_layout(e(), table);
    size_t len = row_init(l, row);
    for (size_t i = 0; i < cells.size() && i < l.columns.size(); ++i) {
      if (cells[i].number) wr32(row + l.columns[i].offset, uint32_t(*cells[i].number));
      else if (cells[i].text) row_store_chars(e(), l, i, row, len, *cells[i].text);
    }
    return row_with_slack(l, row, len);
  }
  // Rows added by one command each; the number that passed.
  int add_rows(int table, const std::vector<std::vector<Cell>>& rows) {
    Command c(*this, table);
    EXPECT_TRUE(c.loaded());
    int n = 0;
    for (const auto& r : rows) n += c.add(r) ? 1 : 0;
    return n;
  }
  bool add_row(int table, const std::vector<Cell>& cells) { return add_rows(table, {cells}) == 1; }
  // A row checked as a changed row at `pos` would be.
  bool change_allowed(int table, int32_t pos, const std::vector<Cell>& cells) {
    TableRules rules;
    EXPECT_TRUE(load_rules(e(), table, rules));
    uint8_t row[kMaxRowLength];
    const size_t len = build(table, cells, row);
    return rules_allow(e(), rules, table_info_load(e(), table), row, len, pos);
  }

  int rule(const std::string& message, const std::vector<RuleEntry>& conditions) {
    return rule_define(e(), message, conditions);
  }
  int32_t rules_rows() {
    const int t = index_of("RULES");
    return t < 0 ? -1 : td_row_count(table_def(e().storage, t));
  }
};

inline RuleEntry value_test(int connector, const char* column, const char* table, int test, const char* value) {
  return RuleEntry{connector, column, table, test, "", "", value};
}
inline RuleEntry column_test(int connector, const char* column, const char* table, int test, const char* column2,
                             const char* table2) {
  return RuleEntry{connector, column, table, test, column2, table2, ""};
}

}  // namespace zent::security_test
