// Random databases (every type with nulls and extreme values, NOTEs, keys, a computed column,
// views with and without a condition, table and owner passwords, a grant, a null text that
// may be a command word) dumped, restored in another directory and compared table by table:
// the columns, the rows, the keys and the passwords; the second dump equals the first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "security/grant.h"
#include "selection/views/views.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/computed/computed.h"
#include "storage/definitions/definitions.h"
#include "tests/exchange/restore_fixture.h"
#include "values/calendar.h"
#include "values/temp_area.h"

namespace zent::storage_test {
namespace {

// Builds a random database from a seed, reduces each of its tables to a TableImage, and compares
// those images with the ones taken after a dump and restore. make_random_database fills the first
// engine through store_random, then images reads the catalog and scans the rows of that engine
// and, later, of the second one. The images and owner password are taken while the database is
// open, because it is closed before the restore. Both engines live through the whole seed loop, so
// each seed uses its own database name and the null text is put back at the end of each pass.
struct Column {
  std::string name;
  int type, length;
  bool key, computed;
  std::string expression;
  friend bool operator==(const Column&, const Column&) = default;
};
// Lets gtest print a readable column when two column lists differ, instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Column& c) {
  return o << c.name << " type " << c.type << " length " << c.length << (c.key ? " key" : "")
           << (c.computed ? " = " + c.expression : "");
}

// A table as both sides must hold it: columns, rows (each value its stored bytes, TEXT
// without trailing blanks, "<null>" for null), passwords.
struct TableImage {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
  // Stored password bytes, not clear text. For a view both stay empty, because image returns
  // before it loads them.
  std::string read_password, modify_password;
  friend bool operator==(const TableImage&, const TableImage&) = default;
};

// Reads one table or view by its catalog index. The engine is a parameter, so the same code reads
// both sides of the comparison.
TableImage image(Engine& e, int t) {
  TableImage im;
  const uint8_t* td = table_def(e.storage, t);
  im.name = catalog_name_text(td + kTdName);
  const TableLayout l = table_layout(e, t);
  for (const ColumnLayout& c : l.columns) {
    const uint8_t* cd = column_def(e.storage, c.column);
    // A negative column type in the catalog marks a computed column; make_random_database relies
    // on the same sign to skip it when filling rows.
    const bool computed = cd_type(cd) < 0;
    // The length is kept for TEXT only and is 0 for the other types, so a difference there does
    // not count as a mismatch.
    im.columns.push_back({catalog_name_text(reinterpret_cast<const uint8_t*>(c.name.data())), c.type,
                          c.type == T_TEXT ? c.length : 0, cd_key(cd) > 0, computed,
                          computed ? computed_text(e, t, c.column) : ""});
  }
  // A view is marked by a special row count and has no rows to scan, so its image ends with its
  // name and columns.
  if (td_row_count(td) == kViewRowCount) return im;
  bool is_system = false;
  for (const char* s : {"VIEWS", "VIEWWHER", "COMPCOLS", "PASSTAB"}) is_system = is_system || catalog_name_equal(im.name, s);
  const TableInfo info = table_info_load(e, t);
  im.read_password.assign(info.read_password.begin(), info.read_password.end());
  im.modify_password.assign(info.modify_password.begin(), info.modify_password.end());
  RowCursor cur;
  scan_open(e, cur, info);
  while (scan_next(e, cur) == 1) {
    std::vector<std::string> row;
    for (size_t i = 0; i < l.columns.size(); ++i) {
      const ColumnData d = row_column(l, i, cur.record + kRowHeaderSize, cur.length);
      // A computed value comes from its expression when the row is loaded (the rows made
      // here never computed theirs); it is checked on its own.
      if (im.columns[i].computed && !is_system) {
        // Computed values are kept as decimal text, not as stored bytes, so the test can compare
        // them with std::to_string of the expected number.
        row.push_back(d.null ? "<null>" : std::to_string(rd32s(d.data)));
        continue;
      }
      std::string s = d.null ? "<null>" : std::string(reinterpret_cast<const char*>(d.data), d.size);
      // The stored data can be longer than the declared column, so the text is cut to the column
      // length before trailing blanks are dropped.
      if (!d.null && l.columns[i].type == T_TEXT) s.resize(std::min(s.size(), size_t(l.columns[i].length)));
      if (!d.null && (l.columns[i].type == T_TEXT || l.columns[i].type == T_NOTE))
        while (!s.empty() && s.back() == ' ') s.pop_back();
      if (s.empty()) s = "<null>";  // an empty text is written, and read back, as null
      row.push_back(s);
    }
    im.rows.push_back(row);
  }
  // The system tables' rows follow the order their definitions were made in.
  if (is_system) std::sort(im.rows.begin(), im.rows.end());
  return im;
}

// Sorting by name lets the test pair tables by position even if the two catalogs list them in a
// different order.
std::vector<TableImage> images(Engine& e) {
  std::vector<TableImage> out;
  for (int t = 0; t < table_count(e.storage); ++t) out.push_back(image(e, t));
  std::sort(out.begin(), out.end(), [](const TableImage& a, const TableImage& b) { return a.name < b.name; });
  return out;
}

// The alphabet leans on characters with a meaning in a dump, such as quotes, commas, plus signs
// and blanks. The quote is in it twice and so is drawn twice as often. A length of 0 gives an
// empty string.
std::string random_chars(std::mt19937& rng, size_t n) {
  static const std::string kChars = "abc XYZ 019 \"\"'.,;:-+*/=()E";
  std::string s(n, ' ');
  for (char& c : s) c = kChars[rng() % kChars.size()];
  return s;
}

// Adds the random generator to the restore fixture, which supplies the second engine, its
// directory and the dump helpers.
class RandomRoundTrip : public RestoreTest {
 protected:
  // A random value of the column (type) into the row, or nothing (null).
  void store_random(std::mt19937& rng, const TableLayout& l, size_t i, uint8_t* row, size_t& len) {
    const ColumnLayout& c = l.columns[i];
    // About one value in six stays as row_init left it. This returns before the temp mark is
    // taken, so there is nothing to release.
    if (rng() % 6 == 0) return;
    const TempMark mark = temp_mark(e());
    uint8_t p[8] = {};
    // Builds the temporary from whatever p holds at the moment of the call, so each case must fill
    // p first.
    auto fixed = [&](int16_t type) { return temp_new(e(), type, p, 0); };
    switch (c.type) {
      case T_INTEGER: {
        static const int32_t kEdges[] = {0, 1, -1, 999999999, -999999999};
        // Two draws in three give a number from -1000000000 to 1000000000, the rest give an edge
        // value. The two outermost results lie beyond the nine-digit limit, and the next line
        // turns them into 7.
        wr32(p, uint32_t(rng() % 3 ? int32_t(rng() % 2000000001) - 1000000000 : kEdges[rng() % 5]));
        if (rd32s(p) > 999999999 || rd32s(p) < -999999999) wr32(p, 7);
        EXPECT_TRUE(row_store_value(e(), l, i, row, len, fixed(T_INTEGER)));
        break;
      }
      case T_REAL: {
        // The fraction is at least 0.5 and below 1.5 and the exponent runs from -120 to 119, so
        // the result is a normal float that neither overflows nor becomes zero.
        const float f = float(std::ldexp(double(rng() % 16777216) / 16777216.0 + 0.5, int(rng() % 240) - 120) *
                              (rng() % 2 ? 1 : -1));
        std::memcpy(p, &f, 4);
        EXPECT_TRUE(row_store_value(e(), l, i, row, len, fixed(T_REAL)));
        break;
      }
      case T_DOUBLE: {
        const uint64_t bits = (uint64_t(rng()) << 32) | rng();
        // The shift leaves 53 random bits, as many as a double's significand holds, and the
        // divisor is 2 to the 53rd. With exponents from -900 to 899 the value stays finite and
        // nonzero.
        double d = std::ldexp(double(bits >> 11) / 9007199254740992.0 + 0.5, int(rng() % 1800) - 900);
        if (rng() % 2) d = -d;
        std::memcpy(p, &d, 8);
        EXPECT_TRUE(row_store_value(e(), l, i, row, len, fixed(T_DOUBLE)));
        break;
      }
      case T_DATE: {
        // The draw gives -3999 to 10000. Zero and below move down by one, so 0 becomes -1 and
        // -3999 becomes -4000, which the next check replaces with 1999. Days stop at 28 so that
        // each month has them.
        int year = int(rng() % 14000) - 3999;
        if (year <= 0) --year;  // no year 0
        if (year < -3999) year = 1999;
        const int month = int(1 + rng() % 12), day = int(1 + rng() % 28);
        wr32(p, uint32_t(day_number(year, month, day)));
        EXPECT_TRUE(row_store_value(e(), l, i, row, len, fixed(T_DATE)));
        break;
      }
      case T_TIME:
        wr32(p, rng() % 86400);
        EXPECT_TRUE(row_store_value(e(), l, i, row, len, fixed(T_TIME)));
        break;
      case T_CURRENCY: {
        const int sign = rng() % 2 ? 1 : -1;
        // The four 16-bit groups share one sign. The first three are below 10000 and the last is
        // below 100.
        for (int g = 0; g < 4; ++g) wr16(p + 2 * g, uint16_t(int16_t(sign * int(rng() % (g == 3 ? 100 : 10000)))));
        EXPECT_TRUE(row_store_value(e(), l, i, row, len, fixed(T_CURRENCY)));
        break;
      }
      case T_TEXT: {
        // One text in four is a word that a loader could take for a command or a null, or one with
        // awkward quotes or a leading blank. The others are random, from one character up to the
        // column length.
        static const char* const kHard[] = {"E", "en", "check", "-0-", "NIL", "\"", "a\"\"b", " lead"};
        const std::string s = rng() % 4 == 0 ? kHard[rng() % 8] : random_chars(rng, 1 + rng() % size_t(c.length));
        row_store_chars(e(), l, i, row, len, s);
        break;
      }
      // A NOTE has 0 to 2499 characters; an empty one counts as null in the image.
      case T_NOTE: row_store_chars(e(), l, i, row, len, random_chars(rng, rng() % 2500)); break;
      default: break;
    }
    // Releases the temporaries of this value, so they do not pile up over the rows and columns.
    temp_reset(e(), mark);
  }

  // Leaves the database open and the chosen null text set in the first engine; the caller closes
  // the one and resets the other.
  void make_random_database(uint32_t seed) {
    std::mt19937 rng(seed);
    ASSERT_EQ(create_database(e(), "R" + std::to_string(seed)), 0);
    const int tables = 2 + int(rng() % 2);
    for (int k = 0; k < tables; ++k) {
      std::vector<ColumnSpec> cols;
      ColumnSpec id = integer_col("ID");
      id.key = k == 0;
      cols.push_back(id);
      bool note = false;
      const int n = 2 + int(rng() % 5);
      for (int j = 0; j < n; ++j) {
        int type = 1 + int(rng() % 8);
        // Keeps a table to one NOTE column: a second one drawn becomes TEXT.
        if (type == T_NOTE && note) type = T_TEXT;
        note = note || type == T_NOTE;
        ColumnSpec c{"", "", type, type == T_TEXT ? 1 + int(rng() % 60) : 1, false};
        c.name = "C" + std::to_string(k) + "_" + std::to_string(j);
        c.key = type != T_NOTE && rng() % 3 == 0;
        cols.push_back(c);
      }
      // Only T0 gets a computed column, which is why the test checks computed values for that
      // table alone.
      if (k == 0) cols.push_back(ColumnSpec{"NEXTID", "ID + 1", 1, 1, false});
      const int t = create_table(e(), "T" + std::to_string(k), cols, false);
      ASSERT_GE(t, 0);
      const TableLayout l = table_layout(e(), t);
      // From 0 to 39 rows, so an empty table can occur as well.
      const int rows = int(rng() % 40);
      for (int r = 0; r < rows; ++r) {
        TableInfo info = table_info_load(e(), t);
        uint8_t row[kMaxRowLength];
        size_t len = row_init(l, row);
        for (size_t i = 0; i < l.columns.size(); ++i)
          if (cd_type(column_def(e().storage, l.columns[i].column)) > 0) store_random(rng, l, i, row, len);
        // The insert and the closing of the stream work on t2, and only then is it stored. The
        // next pass loads the table information again and must find this row counted there.
        TableInfo t2 = info;
        AppendStream s;
        open_append(e(), s, t2);
        insert_row(e(), t2, s, row, row_with_slack(l, row, len));
        close_append(e(), s);
        table_info_store(e(), t2);
      }
    }
    // The views can rely on these names: there are at least two tables, and each has at least two
    // columns besides ID.
    ASSERT_EQ(define_view(e(), "V1", {"ID", "C0_0"}, {"T0"}, std::nullopt), 0);
    ASSERT_EQ(define_view(e(), "V2", {"ID", "C1_0"}, {"T0", "T1"}, std::string("ID GT 3 OR ID EQ -1")), 0);
    // The blanks and the = inside the passwords must survive the dump's password lines, where the
    // password follows other words on the same line.
    if (rng() % 2) ASSERT_EQ(set_table_password(e(), "T1", scrambled("R PW"), false, false), 0);
    if (rng() % 2) ASSERT_EQ(set_table_password(e(), "T0", scrambled("M=1"), false, true), 0);
    GrantRequest g;
    g.users = {scrambled("ANN")};
    g.table = "T0";
    g.rights = {kGrantSelect};
    ASSERT_EQ(grant_rights(e(), g), 1);
    if (rng() % 2) ASSERT_EQ(set_owner_password(e(), scrambled("OWN ER"), false), 0);
    static const char* const kNullTexts[] = {"-0-", "NIL", "E", "C"};
    e().values.null_text = kNullTexts[rng() % 4];
  }
};

TEST_F(RandomRoundTrip, TablesComeBackTheSame) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    make_random_database(seed);
    const std::vector<TableImage> want = images(e());
    const std::string owner(e().storage.fixed.begin() + kHdrOwnerPassword,
                            e().storage.fixed.begin() + kHdrOwnerPassword + 8);
    const std::string first = dump_all();
    ASSERT_EQ(take_error(), 0) << screen();
    close_database(e());

    restore(first);
    Engine& o = *other;
    // An ASSERT that fails inside restore only leaves that helper, so the test itself stops here
    // if no database was opened.
    ASSERT_TRUE(o.storage.open) << screen_text(o.console);
    const std::vector<TableImage> have = images(o);
    ASSERT_EQ(have.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(have[i].name, want[i].name);
      EXPECT_EQ(have[i].columns, want[i].columns) << want[i].name;
      // A working copy, because computed columns are checked by themselves and then overwritten.
      // User tables are not sorted, so their rows must also come back in the same order.
      std::vector<std::vector<std::string>> rows = have[i].rows;
      for (size_t c = 0; c < have[i].columns.size(); ++c) {
        if (!have[i].columns[c].computed || have[i].name != "T0") continue;
        // NEXTID = ID + 1, computed as each row was loaded.
        for (auto& r : rows) {
          const std::string& id = r[0];
          // ID is the first column, and its image is the raw four bytes. An ID of 4 must give "5";
          // 999999999 gives 1000000000, which is past the INTEGER limit and must come back as
          // null, as must a null ID. The 64-bit sum cannot overflow.
          const int64_t next = id == "<null>" ? 0 : int64_t(rd32s(reinterpret_cast<const uint8_t*>(id.data()))) + 1;
          const std::string want_next = id == "<null>" || next > 999999999 ? "<null>" : std::to_string(next);
          EXPECT_EQ(r[c], want_next);
        }
        // Takes over the source's computed values, which were never calculated there, so the row
        // comparison below judges only the other columns.
        for (size_t k = 0; k < rows.size(); ++k) rows[k][c] = want[i].rows[k][c];
      }
      EXPECT_EQ(rows, want[i].rows) << want[i].name;
      EXPECT_EQ(have[i].read_password, want[i].read_password) << want[i].name;
      EXPECT_EQ(have[i].modify_password, want[i].modify_password) << want[i].name;
    }
    EXPECT_EQ(std::string(o.storage.fixed.begin() + kHdrOwnerPassword, o.storage.fixed.begin() + kHdrOwnerPassword + 8),
              owner);
    EXPECT_EQ(o.values.null_text, e().values.null_text);
    {
      // The key check takes no engine and works through ep, so ep points to the second engine
      // during the loop and is then put back. Views are left out, as they have no rows.
      Engine* const mine = ep;
      ep = &o;
      for (int t = 0; t < table_count(o.storage); ++t)
        if (td_row_count(table_def(o.storage, t)) != kViewRowCount) expect_keys_exact(t);
      ep = mine;
    }
    EXPECT_EQ(joined(lines(dump_other())), joined(lines(first)));
    // The second dump needs the database open, while the zdb check runs as a separate program on
    // its files, so the close comes between them.
    close_database(o);
    EXPECT_TRUE(zdb_sound(dir2 + "/R" + std::to_string(seed)));
    // Comes after the null text comparison above, and lets the next seed build its tables under
    // -0- until it picks its own null text.
    e().values.null_text = "-0-";
  }
}

}  // namespace
}  // namespace zent::storage_test
