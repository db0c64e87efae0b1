/*
 * Translates between the stored rows of RULES and RuleRow values: reads them all, finds the last
 * rule's number and appends new rows. Each operation first resolves the eight columns through
 * RulesColumns, and the positions in its array are then the field numbers that decoding and
 * storing both use, so the two must change together. A new rule takes its number from the last
 * stored row, then its rows are appended in one stream.
 */
#include "security/rules_rows.h"

#include <array>
#include <memory>

#include "platform/bytes.h"
#include "security/rights_rows.h"
#include "engine/engine.h"
#include "console/message_display.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/catalog/system_tables.h"
#include "storage/catalog/table_info.h"

namespace zent {

namespace {

constexpr int kInteger = 1, kText = 3;

struct RulesColumns {
  std::array<int, 8> at{};  // NUMRULE, AND/OR, COLNAME1, TABLE1, BOOLEAN, COLNAME2, TABLE2, RULVALUE
  // On a false return the array is only partly filled and holds a negative index, so it must not
  // be used for decoding.
  bool found(Engine& e, int t) {
    static constexpr const char* kNames[8] = {"NUMRULE", "AND/OR", "COLNAME1", "TABLE1",
                                              "BOOLEAN", "COLNAME2", "TABLE2", "RULVALUE"};
    static constexpr int kTypes[8] = {kInteger, kInteger, kText, kText, kInteger, kText, kText, kText};
    for (size_t i = 0; i < at.size(); ++i)
      if ((at[i] = layout_column(e, t, kNames[i], kTypes[i])) < 0) return false;
    return true;
  }
};

// A field of blanks or zero bytes comes back empty, the same as a null one; for TABLE2 the rule
// loader takes that as no table named.
std::string trimmed(const ColumnData& d) {
  if (d.null || !d.data) return {};
  std::string s(reinterpret_cast<const char*>(d.data), d.size);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

bool integer(const ColumnData& d, int32_t& out) {
  if (d.null || !d.data || d.size < 4) return false;
  out = rd32s(d.data);
  return true;
}

RuleRow decode(const TableLayout& l, const RulesColumns& c, const uint8_t* row, size_t len) {
  auto col = [&](int i) { return row_column(l, size_t(c.at[size_t(i)]), row, len); };
  RuleRow r;
  r.sound = integer(col(0), r.number) && integer(col(1), r.connector) && integer(col(4), r.test);
  r.column1 = trimmed(col(2));
  r.table1 = trimmed(col(3));
  r.column2 = trimmed(col(5));
  r.table2 = trimmed(col(6));
  r.value = trimmed(col(7));
  return r;
}

int rules_table(Engine& e) {
  int t = -1;
  return find_table(e, "RULES", &t) == kTableFound ? t : -1;
}

}  // namespace

bool read_rule_rows(Engine& e, std::vector<RuleRow>& out) {
  out.clear();
  int t = -1;
  const int found = find_table(e, "RULES", &t);
  // No RULES table simply means no rules; a view of that name or a missing column is an error.
  if (found == kTableMissing) return true;
  RulesColumns c;
  if (found != kTableFound || !c.found(e, t)) return false;
  flush_streams(e, t);
  const TableLayout l = table_layout(e, t);
  const TableInfo info = table_info_load(e, t);
  auto cur = std::make_unique<RowCursor>();
  scan_open(e, *cur, info);
  while (scan_next(e, *cur) == 1) out.push_back(decode(l, c, cur->record + kRowHeaderSize, cur->length));
  return true;
}

// Looks only at the last row, so it relies on numbers rising in stored order. With 7 in the last
// row the next rule becomes 8; an empty table gives 0 and the first rule 1.
int32_t last_rule_number(Engine& e) {
  const int t = rules_table(e);
  RulesColumns c;
  if (t < 0 || !c.found(e, t)) return 0;
  const TableInfo info = table_info_load(e, t);
  int32_t pos = info.last_row;
  if (pos <= 0) return 0;
  auto rec = std::make_unique<uint8_t[]>(kRecordBufferSize);
  if (read_row_at(e, pos, rec.get()) != 1) return 0;
  const RuleRow r = decode(table_layout(e, t), c, rec.get() + kRowHeaderSize, size_t(rec_length(rec.get())));
  return r.sound ? r.number : 0;
}

bool append_rule_rows(Engine& e, const std::vector<RuleRow>& rows) {
  const int t = system_table(e, SystemTable::Rules);
  if (t < 0) return false;
  RulesColumns c;
  if (!c.found(e, t)) {
    show_error_text(e, "RULES is damaged: the rule cannot be stored");
    return false;
  }
  const TableLayout l = table_layout(e, t);
  TableInfo info = table_info_load(e, t);
  auto row = std::make_unique<uint8_t[]>(kMaxRowLength);
  {
    AppendStream s;
    open_append(e, s, info);
    for (const RuleRow& r : rows) {
      uint8_t* p = row.get();
      size_t len = row_init(l, p);
      auto number = [&](int i, int32_t v) { wr32(p + l.columns[size_t(c.at[size_t(i)])].offset, uint32_t(v)); };
      auto text = [&](int i, const std::string& v) { row_store_chars(e, l, size_t(c.at[size_t(i)]), p, len, v); };
      number(0, r.number);
      number(1, r.connector);
      text(2, r.column1);
      text(3, r.table1);
      number(4, r.test);
      text(5, r.column2);
      text(6, r.table2);
      text(7, r.value);
      len = row_with_slack(l, p, len);
      insert_row(e, info, s, p, len);
    }
    close_append(e, s);
  }
  // info is passed to insert_row for each row and stored once, after the stream is closed; without
  // this step the catalog would keep the old table info.
  table_info_store(e, info);
  return true;
}

}  // namespace zent
