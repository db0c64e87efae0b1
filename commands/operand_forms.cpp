/*
 * Turns interpreter stack values into the plain operands that command operations take. Names go
 * through name_operand, which extracts the characters; name_cut adds the length limit and records
 * whether it was exceeded. Column and sort lists build on those names and stop quietly at their
 * maximum. The read_ functions report a refusal through set_error and a false result, so a caller
 * must test the result before using the output.
 */
#include "commands/operand_forms.h"

#include <cctype>

#include "console/console.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/conversions.h"
#include "values/list_expansion.h"

namespace zent {

std::string name_operand(Engine& e, ValueRef v, size_t max, bool upper) {
  std::string s;
  // Text is stored as a 16-bit length followed by its characters, so the length word, not a
  // terminator, ends the copy.
  if (is_text_type(value_type(v)))
    s.assign(reinterpret_cast<const char*>(v + 2), rd16(v));
  else
    s = value_to_text(e, v);
  if (s.size() > max) s.resize(max);
  if (upper)
    s = ascii_upper(s);
  return s;
}

// ---- names ------------------------------------------------------------------------

std::string whole_text(Engine& e, ValueRef v) { return name_operand(e, v, std::string::npos, false); }

Name name_cut(Engine& e, ValueRef v, size_t max, bool upper) {
  Name n;
  // Fetched without a limit, because a text already cut to max could no longer show that it was
  // too long. With max 8, nine characters give eight and cut = true; exactly eight leave cut
  // false.
  n.text = name_operand(e, v, std::string::npos, upper);
  if (n.text.size() > max) {
    n.text.resize(max);
    n.cut = true;
  }
  return n;
}

Name catalog_name(Engine& e, ValueRef v) { return name_cut(e, v, kCatalogNameMax, false); }
Name file_name(Engine& e, ValueRef v) { return name_cut(e, v, kFileNameMax, true); }
Name block_name(Engine& e, ValueRef v) { return name_cut(e, v, kBlockNameMax, true); }
Name whole_name(Engine& e, ValueRef v) { return name_cut(e, v, std::string::npos, false); }

std::vector<Name> column_list(Engine& e, const std::vector<ValueRef>& entries) {
  std::vector<Name> out;
  // Lists are expanded first, so the limit counts resulting names, not stack entries.
  for (ValueRef v : flatten_lists(entries)) {
    if (out.size() == kMaxColumnList) break;
    out.push_back(catalog_name(e, v));
  }
  return out;
}

// ---- sort lists ---------------------------------------------------------------------

SortList sort_list(Engine& e, uint16_t d, const std::vector<ValueRef>& entries) {
  SortList out;
  // Drops the entry count in the low four bits. For d = 0x23 and three entries, bits is 2, so only
  // k = 1, the middle entry, is descending.
  const unsigned bits = d >> 4;
  const size_t n = entries.size();
  for (size_t i = 0; i < n && out.size() < kMaxSortKeys; ++i) {
    const ValueRef v = entries[i];
    if (value_type(v) == T_LIST) {
      const std::vector<ValueRef> items = list_items(v);
      for (size_t j = 0; j < items.size() && out.size() < kMaxSortKeys; j += 2) {
        // A last name without a flag sorts ascending. The descriptor bit at the list's own
        // position is not consulted.
        const bool desc = j + 1 < items.size() && value_to_integer(e, items[j + 1]) != 0;
        out.push_back(SortKey{catalog_name(e, items[j]).text, desc});
      }
      continue;
    }
    const size_t k = n - 1 - i;  // 0 = the last pushed
    const bool desc = k < 16 && ((bits >> k) & 1u) != 0;
    out.push_back(SortKey{catalog_name(e, v).text, desc});
  }
  return out;
}

// ---- screen positions and start lines -----------------------------------------------

bool read_position(Engine& e, const std::vector<ValueRef>& vals, ScreenPosition& pos) {
  // Leaves pos untouched, so `given` keeps the caller's value.
  if (vals.empty()) return true;
  ValueRef r = vals[0], c = vals.size() > 1 ? vals[1] : nullptr;
  if (vals.size() == 1) {
    if (value_type(r) != T_LIST || list_count(r) != 2) {
      set_error(e, kMsgColumnOffScreen);
      return false;
    }
    // The column is taken first because the next line overwrites r, which still refers to the
    // list.
    c = list_item(r, 1);
    r = list_item(r, 0);
  }
  const int32_t row = value_to_integer(e, r);
  const int32_t col = value_to_integer(e, c);
  if (row < 1 || row > kScreenRows) {
    set_error(e, kMsgRowOffScreen);
    return false;
  }
  if (col < 1 || col > kScreenCols) {
    set_error(e, kMsgColumnOffScreen);
    return false;
  }
  pos = ScreenPosition{true, row - 1, col - 1};
  return true;
}

bool read_start_line(Engine& e, ValueRef v, int& row) {
  const int32_t n = value_to_integer(e, v);
  if (n < 1 || n > kScreenRows) {
    set_error(e, kMsgRowOffScreen);
    return false;
  }
  row = n - 1;
  return true;
}

// ---- row pointers -------------------------------------------------------------------

int row_pointer_number(Engine& e, ValueRef v) {
  std::string s = whole_text(e, v);
  const size_t last = s.find_last_not_of(' ');
  s.resize(last == std::string::npos ? 0 : last + 1);
  // "#2  " gives 2, while " #2", "#4" and "#12" give 0.
  if (s.size() != 2 || s[0] != '#' || s[1] < '1' || s[1] > '3') return 0;
  return s[1] - '0';
}

bool looks_like_row_pointer(Engine& e, ValueRef v) {
  // Looser than row_pointer_number: "#9" passes here, but read_row_pointer refuses it.
  const std::string s = name_operand(e, v, 1, false);
  return !s.empty() && s[0] == '#';
}

bool read_row_pointer(Engine& e, ValueRef v, int& number) {
  number = row_pointer_number(e, v);
  if (number == 0) {
    set_error(e, kMsgBadRowPointer);
    return false;
  }
  return true;
}

// ---- inline WHERE data and raw stack entries ------------------------------------------

WhereCondition where_condition(const InlineData& d) {
  WhereCondition w;
  // Kept even when no bytes follow, since present() tests the header alone.
  w.header = d.length_word;
  if (d.size() > 0 && d.data) w.bytes.assign(d.data, d.data + d.size());
  return w;
}

}  // namespace zent
