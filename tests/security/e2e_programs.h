// Assembled programs for the end-to-end security tests: a database with an owner and table
// passwords, password literals as compiled code holds them, and the files to compare.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/harness.h"
#include "tests/support/storage_fixture.h"
#include "security/scramble.h"

namespace zent::e2e {

inline const std::string kEnd = "        STEND\n";

inline std::string lit(const std::string& text) { return "        LIT text \"" + text + "\"\n"; }
inline std::string define(int w) { return "        DEFINE " + std::to_string(w) + "\n" + kEnd; }

// A text literal of the scrambled characters of `clear` (every byte escaped).
inline std::string password_lit(const std::string& clear, const PasswordKey& key = kDefaultPasswordKey) {
  std::string s = "        LIT text \"";
  char hex[8];
  for (size_t i = 0; i < clear.size(); ++i) {
    std::snprintf(hex, sizeof hex, "\\x%02X", scramble_char(key, i, uint8_t(clear[i])));
    s += hex;
  }
  return s + "\"\n";
}

inline std::string user_lit(const std::string& clear, const PasswordKey& key = kDefaultPasswordKey) {
  return password_lit(clear, key) + "        USER 1\n" + kEnd;
}
inline std::string open_db(const std::string& name) { return lit(name) + "        OPENDB 0\n" + kEnd; }
inline std::string close_db() { return "        CLOSEDB\n" + kEnd; }

// SHOP: CUSTOMER (NO INTEGER, NAME TEXT 20) with read and modify passwords, OPEN (NO) with
// none, owner "boss"; no rows.
inline std::string make_shop(const PasswordKey& key = kDefaultPasswordKey, const std::string& rpw = "reader",
                             const std::string& mpw = "writer") {
  return lit("SHOP") + define(0x0001) + lit("NO") + define(0x2000 | (1 << 8)) + lit("NAME") +
         "        LIT integer 20\n" + define(0x2000 | (3 << 8) | 0x10) + lit("CUSTOMER") + lit("NO") + lit("NAME") +
         define(0x4002) + lit("OPEN") + lit("NO") + define(0x4001) + password_lit("boss", key) + define(0x1000) + lit("CUSTOMER") + password_lit(rpw, key) +
         define(0x6000) + lit("CUSTOMER") + password_lit(mpw, key) + define(0x7000) + define(0x8000) + close_db();
}

// Two rows in each table of SHOP (NO 1 and 2), written through the engine's row layer, and a
// REPORTS table holding report R1 over CUSTOMER and R2 over OPEN with a lookup into CUSTOMER,
// and a FORMS table holding form F1 over CUSTOMER.
inline void fill_shop(const Scratch& s) {
  std::unique_ptr<Engine> e = storage_test::make_engine(s.dir());
  ASSERT_TRUE(e);
  ASSERT_EQ(open_database(*e, "SHOP", false), 0);
  for (const char* name : {"CUSTOMER", "OPEN"}) {
    int t = -1;
    ASSERT_EQ(find_table(*e, name, &t), kTableFound);
    const TableLayout l = table_layout(*e, t);
    TableInfo info = table_info_load(*e, t);
    AppendStream a;
    open_append(*e, a, info);
    for (uint32_t no : {1u, 2u}) {
      uint8_t row[kMaxRowLength];
      size_t len = row_init(l, row);
      wr32(row + l.columns[0].offset, no);
      len = row_with_slack(l, row, len);
      insert_row(*e, info, a, row, len);
    }
    close_append(*e, a);
    table_info_store(*e, info);
  }
  // A stored report over CUSTOMER.
  const int reports = create_table(*e, "REPORTS", {{"RNAME", "", 3, 8, false}, {"RDATA", "", 3, 80, false}}, false);
  ASSERT_GE(reports, 0);
  const TableLayout rl = table_layout(*e, reports);
  TableInfo rinfo = table_info_load(*e, reports);
  AppendStream ra;
  open_append(*e, ra, rinfo);
  const std::vector<std::pair<const char*, const char*>> report_rows = {
      {"R1", "CUSTOMER"}, {"R1", "DETAIL"}, {"R1", " row"}, {"R2", "OPEN"}, {"R2", "VARIABLE"},
      {"R2", "1 X = NO IN CUSTOMER WHERE NO = (NO)"}, {"R2", "DETAIL"}, {"R2", " row"}};
  for (const auto& [name, line] : report_rows) {
    uint8_t row[kMaxRowLength];
    size_t len = row_init(rl, row);
    row_store_chars(*e, rl, 0, row, len, name);
    row_store_chars(*e, rl, 1, row, len, line);
    insert_row(*e, rinfo, ra, row, row_with_slack(rl, row, len));
  }
  close_append(*e, ra);
  table_info_store(*e, rinfo);
  // A stored form F1 over CUSTOMER (ENTER and EDIT), its field NO.
  const int forms = create_table(*e, "FORMS", {{"FNAME", "", 3, 8, false}, {"FDATA", "", 3, 80, false}}, false);
  ASSERT_GE(forms, 0);
  const TableLayout fl = table_layout(*e, forms);
  TableInfo finfo = table_info_load(*e, forms);
  AppendStream fa;
  open_append(*e, fa, finfo);
  for (const char* line : {"CUSTOMER1 1      07 0100011NONE    NONE", "0102030405060708    F1", "0809101112          F1",
                           "CUSTOMER1 0 0                  0 1112 0", "NO", "NO          10 1 10 1 15       110     0 0 0",
                           "Number"}) {
    uint8_t row[kMaxRowLength];
    size_t len = row_init(fl, row);
    row_store_chars(*e, fl, 0, row, len, "F1");
    row_store_chars(*e, fl, 1, row, len, line);
    insert_row(*e, finfo, fa, row, row_with_slack(fl, row, len));
  }
  close_append(*e, fa);
  table_info_store(*e, finfo);
  close_database(*e);
}

// The three files of SHOP.
inline std::vector<std::string> shop_files(const Scratch& s) {
  return {s.read("SHOP1.QDX"), s.read("SHOP2.QDX"), s.read("SHOP3.QDX")};
}

}  // namespace zent::e2e
