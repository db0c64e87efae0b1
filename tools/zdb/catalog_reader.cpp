/*
 * Decodes file 1 of a database into a Catalog and reports what is wrong with it on the way.
 * read_catalog runs the steps in order: header, settings, directories, then the judgement of
 * tables and columns, and it stops early when the next step could not trust its bounds. Each stage
 * leaves its verdict in flags such as counts_sound, columns_in_range and layout_sound, which must
 * be tested before the data they guard is used. The two lookups at the end work on the finished
 * Catalog and return directory indexes.
 */
#include "tools/zdb/catalog_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "security/scramble.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "tools/zdb/settings_check.h"
#include "tools/zdb/text.h"

namespace zent::zdb {

namespace {

constexpr int kTables = 80;
constexpr int kColumns = 800;
// A row size above this says the table has NOTE columns, and the excess is their number: 2050
// means two.
constexpr int kNoteBase = 2048;

std::string num(int64_t v) { return std::to_string(v); }

// Under the engine's own key table (a database written under another key shows an owner
// password whatever it holds).
bool empty_password(const uint8_t* field) { return stored_is_no_password(kDefaultPasswordKey, field); }

// Needs at least the 56 header bytes in f. The fields are stored as found before they are judged,
// so a damaged header still shows its real values. Damage is reported without stopping; the file's
// length alone ends the function early.
void read_header(const std::vector<uint8_t>& f, Catalog& c, Report& r) {
  const uint8_t* h = f.data();
  c.magic = rd16s(h + kHdrMagic);
  for (int i = 0; i < 8; ++i) {
    c.positions[i] = rd16(h + kHdrPositions + 2 * i);
    c.sizes[i] = rd16(h + kHdrSizes + 2 * i);
  }
  c.data_end = rd32s(h + kHdrDataEnd);
  c.key_end = rd32s(h + kHdrKeyEnd);
  c.table_total = rd16s(h + kHdrTableCount);
  c.column_total = rd16s(h + kHdrColumnCount);
  c.owner_password = !empty_password(h + kHdrOwnerPassword);

  const std::string topic = "header";
  if (c.magic != kMagic)
    r.note(topic, "header: magic is " + num(c.magic) + ", not -201 (the engine does not test it)");
  if (c.table_total < 0 || c.table_total > kTables)
    r.damage(topic, "header: table count " + num(c.table_total) + " is outside 0..80");
  if (c.column_total < 0 || c.column_total > kColumns)
    r.damage(topic, "header: column count " + num(c.column_total) + " is outside 0..800");
  if (c.data_end < 0) r.damage(topic, "header: data end " + num(c.data_end) + " is negative");
  if (!c.key_end_sound())
    r.damage(topic, "header: key end " + num(c.key_end) + " is not a non-negative multiple of 512");
  if (c.positions[6] != kTableDirPosition)
    r.damage(topic, "header: table directory position " + num(c.positions[6]) +
                        " is not 1218 (the engine refuses such a file)");
  // The expected layout is computed from clamped counts so that it fits 16 bits even when the
  // stored counts are wild. Positions count from 1: with 3 tables and 10 columns the table
  // directory takes 126 bytes from 1218, and the column directory 180 bytes from 1344.
  const int t = std::clamp(c.table_total, 0, kTables), n = std::clamp(c.column_total, 0, kColumns);
  const uint16_t want_pos[8] = {1, 138, 1098, 0, 0, 0, kTableDirPosition, uint16_t(kTableDirPosition + 42 * t)};
  const uint16_t want_size[8] = {56, 960, 120, 0, 0, 0, uint16_t(42 * t), uint16_t(18 * n)};
  for (int i = 0; i < 8; ++i) {
    // Section 6 is left out because a wrong table directory position was already reported above as
    // damage.
    if (i != 6 && c.positions[i] != want_pos[i])
      r.note(topic, "header: section position " + num(i) + " is " + num(c.positions[i]) + ", not " +
                        num(want_pos[i]) + " (rewritten at the next save)");
    if (c.sizes[i] != want_size[i])
      r.note(topic, "header: section size " + num(i) + " is " + num(c.sizes[i]) + ", not " +
                        num(want_size[i]) + " (rewritten at the next save)");
  }
  if (h[54] != 0 || h[55] != 0) r.note(topic, "header: the reserved bytes 54..55 are not zero");
  // The scans below read up to the settings, so a shorter file must leave here. c.settings then
  // stays null, which read_catalog tests before it checks them.
  if (f.size() < kFixedPart) {
    r.damage(topic, "file 1 is " + num(int64_t(f.size())) +
                        " bytes: it ends inside the lock area or the settings (1217 bytes)");
    return;
  }
  // Points into the file's bytes and copies nothing, so those bytes must outlive the Catalog.
  c.settings = h + kSettingsAt;
  if (std::any_of(h + 56, h + 137, [](uint8_t b) { return b != 0; }))
    r.note(topic, "header: lock bytes 56..136 are not zero (they are lock targets only)");
  if (std::any_of(h + 137, h + kSettingsAt, [](uint8_t b) { return b != 0; }))
    r.note(topic, "header: the multi-user lock counters are not zero (users at work, or one stopped "
                  "in a command)");
}

// Needs counts in range and the whole fixed part in f. When the file ends inside the directories,
// the entries that are complete are still read, so the vectors may be shorter than the stored
// counts.
void read_directories(const std::vector<uint8_t>& f, Catalog& c, Report& r) {
  const int t = c.table_total, n = c.column_total;
  const size_t need = kFixedPart + size_t(t) * kTableDefSize + size_t(n) * kColumnDefSize;
  size_t avail = f.size() > kFixedPart ? f.size() - kFixedPart : 0;
  int tables = t, columns = n;
  if (f.size() < need) {
    r.damage("header", "file 1 is " + num(int64_t(f.size())) + " bytes, too short for its " + num(t) +
                           " tables and " + num(n) + " columns (" + num(int64_t(need)) + " bytes)");
    // Whole entries only: with 3 tables of 42 bytes and 100 bytes left, 2 tables are read. A cut
    // table directory leaves no columns at all, because theirs begins after it.
    tables = int(std::min<size_t>(size_t(t), avail / kTableDefSize));
    avail -= size_t(tables) * kTableDefSize;
    columns = tables < t ? 0 : int(std::min<size_t>(size_t(n), avail / kColumnDefSize));
  } else if (f.size() > need && c.counts_sound) {
    r.note("header", "file 1 has " + num(int64_t(f.size() - need)) +
                         " bytes after the column directory that nothing uses");
  }
  const uint8_t* tdir = f.data() + kFixedPart;
  // Uses the stored table count, not the number of entries read, since that is where the column
  // directory starts.
  const uint8_t* cdir = tdir + size_t(t) * kTableDefSize;
  for (int i = 0; i < columns; ++i) {
    const uint8_t* cd = cdir + size_t(i) * kColumnDefSize;
    ColumnInfo col;
    col.index = i;
    col.name = name_text(cd + kCdName);
    col.place = cd_place(cd);
    col.type = cd_type(cd);
    col.data_type = cd_data_type(cd);
    col.length = cd_length(cd);
    col.key = cd_key(cd);
    c.columns.push_back(col);
  }
  for (int i = 0; i < tables; ++i) {
    const uint8_t* td = tdir + size_t(i) * kTableDefSize;
    TableDesc d;
    // The index equals the position in c.tables; ColumnInfo::table and the callers' per-table
    // vectors rely on this.
    d.index = i;
    d.name = name_text(td + kTdName);
    d.read_password = !empty_password(td + kTdReadPassword);
    d.modify_password = !empty_password(td + kTdModifyPassword);
    d.row_size = td_row_size(td);
    d.column_count = td_column_count(td);
    d.row_count = td_row_count(td);
    d.first_row = td_first_row(td);
    d.last_row = td_last_row(td);
    d.first_column = td_first_column(td);
    c.tables.push_back(std::move(d));
  }
}

// The column range, the columns and the row layout of one table.
void judge_table(Catalog& c, TableDesc& t, Report& r) {
  const std::string topic = "table " + t.name;
  const std::string where = (t.view() ? "view " : "table ") + t.name;
  auto bad = [&](const std::string& what) { r.damage(topic, where + ": " + what); };

  // A row count of -1 marks a view, so it is not damage here.
  if (t.row_count < -1) bad("row count " + num(t.row_count) + " is negative");
  if (t.view()) {
    if (t.first_row != 0 || t.last_row != 0) bad("a view with first or last row not 0");
  } else if (!((t.first_row == 0 && t.last_row == 0) || (t.first_row > 0 && t.last_row >= t.first_row))) {
    bad("first row " + num(t.first_row) + " and last row " + num(t.last_row) + " do not form a chain");
  }
  // The upper bound allows for every one of the 800 possible columns being a NOTE.
  if (t.row_size < 0 || t.row_size > kNoteBase + kColumns) bad("row size " + num(t.row_size) + " is out of range");

  if (t.column_count < 0) {
    bad("column count " + num(t.column_count) + " is negative");
    return;
  }
  // The first column counts from 1, and the sum is made in 64 bits so that wild values cannot
  // overflow. Columns 5..7 fit a directory of 7 entries (5 - 1 + 3 = 7) but not one of 6. The
  // limit is the number of entries read, not the header's count.
  if (t.column_count > 0 &&
      (t.first_column < 1 || int64_t(t.first_column) - 1 + t.column_count > int64_t(c.columns.size()))) {
    bad("columns " + num(t.first_column) + ".." + num(int64_t(t.first_column) + t.column_count - 1) +
        " are not inside the column directory of " + num(int64_t(c.columns.size())) + " entries");
    return;
  }
  // From here on the table's columns may be indexed; both returns above leave the flag false.
  t.columns_in_range = true;

  bool sound = t.row_size >= 0 && t.row_size <= kNoteBase + kColumns;
  const bool notes = t.row_size > kNoteBase;
  uint32_t widths = 0;
  int note_columns = 0;
  TableLayout l;
  l.notes = notes;
  for (int i = 0; i < t.column_count; ++i) {
    ColumnInfo& col = c.columns[size_t(t.first_column - 1 + i)];
    const std::string cw = where + " column " + col.name;
    // For faults that also rule out the row layout. Name faults, a key on a NOTE column and a root
    // beyond the key end go straight to r.damage, as rows can still be decoded despite them.
    auto col_bad = [&](const std::string& what) {
      r.damage(topic, cw + ": " + what);
      sound = false;
    };
    if (col.name.empty()) r.damage(topic, cw + "(#" + num(i + 1) + "): the name is blank");
    for (int j = 0; j < i; ++j)
      if (catalog_name_equal(c.columns[size_t(t.first_column - 1 + j)].name, col.name))
        r.damage(topic, cw + ": the name is used twice in the table; only the first is found");
    if (col.data_type < 1 || col.data_type > 8) {
      col_bad("type code " + num(col.type) + " is no data type");
      // Without a known type there is no width to add, so the columns after this one are measured
      // as if it were absent and may be reported for their place as well.
      continue;
    }
    if (col.data_type == 3 && (col.length < 1 || col.length > 1500))
      col_bad("TEXT length " + num(col.length) + " is outside 1..1500");
    else if (col.data_type != 3 && col.length != 1)
      r.note(topic, cw + ": length field is " + num(col.length) + ", not 1 (not used for this type)");
    if (col.key < 0) col_bad("key root " + num(col.key) + " is negative");
    if (col.key > 0 && col.data_type == 8) r.damage(topic, cw + ": a NOTE column has a key");
    // Roots are block numbers from 1: a key end of 2048 means 4 blocks, so root 4 passes and root
    // 5 does not. An unsound key end gives no limit to compare with.
    if (col.key > 0 && c.key_end_sound() && int64_t(col.key) > c.key_end / 512)
      r.damage(topic, cw + ": key root " + num(col.key) + " lies beyond the key end (" +
                          num(c.key_end / 512) + " blocks)");
    if (t.view()) continue;  // a view's columns describe no rows of their own
    if (col.data_type == 8) {
      ++note_columns;
      if (!notes) col_bad("a NOTE column in a table whose row size " + num(t.row_size) + " has no NOTE part");
    }
    const int width = column_width(col.data_type, col.length);
    // Places count 16-bit words from 1, widths counts bytes. After columns of 4 and 10 bytes the
    // next one must be at place 14 / 2 + 1 = 8.
    const int want_place = int(widths / 2) + 1;
    if (col.place != want_place)
      col_bad("place " + num(col.place) + ", but the columns before it end at place " + num(want_place));
    ColumnLayout cl;
    cl.column = col.index;
    cl.type = col.data_type;
    cl.length = col.length;
    // The offset comes from the summed widths; the stored place has to agree with it or the layout
    // is dropped.
    cl.offset = widths;
    cl.width = uint32_t(width);
    std::memcpy(cl.name.data(), col.name.c_str(), std::min<size_t>(8, col.name.size()));
    l.columns.push_back(cl);
    widths += uint32_t(width);
  }
  if (t.view()) return;
  // Without NOTE columns the row size is the row's length in words, so 14 bytes of columns need a
  // row size of 7. Tested only while sound, so that an earlier fault is not reported a second time
  // as a wrong sum.
  if (!notes && sound && uint32_t(t.row_size) * 2 != widths) {
    bad("row size " + num(t.row_size) + " words, but its columns take " + num(widths) + " bytes");
    sound = false;
  }
  if (notes && sound && t.row_size - kNoteBase != note_columns) {
    bad("row size " + num(t.row_size) + " counts " + num(t.row_size - kNoteBase) + " NOTE columns, but it has " +
        num(note_columns));
    sound = false;
  }
  // Each NOTE column counts 4 bytes more here, on top of its width.
  if (widths + 4u * uint32_t(note_columns) > 4096) {
    bad("its rows would be longer than 4096 bytes");
    sound = false;
  }
  l.fixed_size = widths;
  l.note_columns = note_columns;
  // With NOTE columns there is no single row length, so it is 0 and fixed_size alone gives the
  // width of the columns.
  l.row_length = notes ? 0 : widths;
  t.layout_sound = sound;
  // An unsound table keeps an empty layout, so no half-built one can be used.
  if (sound) t.layout = std::move(l);
}

// Works in two passes: judge_table first settles columns_in_range for every table, then the second
// pass goes through those ranges to find each column's owner.
void judge_directories(Catalog& c, Report& r) {
  for (size_t i = 0; i < c.tables.size(); ++i) {
    TableDesc& t = c.tables[i];
    if (t.name.empty()) r.damage("table #" + num(int64_t(i) + 1), "table #" + num(int64_t(i) + 1) + ": the name is blank");
    // Compares with earlier tables only, so the first holder of a name is not reported, in line
    // with find_table_named, which returns the first match.
    for (size_t j = 0; j < i; ++j)
      if (catalog_name_equal(c.tables[j].name, t.name))
        r.damage("table " + t.name, "table " + t.name + ": the name is used by an earlier table too; only the first is found");
    judge_table(c, t, r);
  }
  // Every column belongs to exactly one table.
  for (const TableDesc& t : c.tables) {
    if (!t.columns_in_range) continue;
    for (int i = 0; i < t.column_count; ++i) {
      ColumnInfo& col = c.columns[size_t(t.first_column - 1 + i)];
      // The first table to claim an entry keeps it; a later one is reported and does not change
      // the owner.
      if (col.table >= 0)
        r.damage("table " + t.name, "table " + t.name + ": column entry " + num(col.index + 1) +
                                        " belongs to table " + c.tables[size_t(col.table)].name + " too");
      else
        col.table = t.index;
    }
  }
  for (const ColumnInfo& col : c.columns)
    if (col.table < 0)
      r.note("columns", "column entry " + num(col.index + 1) + " (" + col.name + ") belongs to no table");
}

}  // namespace

Catalog read_catalog(const DatabaseFiles& files, Report& r) {
  Catalog c;
  const std::vector<uint8_t>& f = files.catalog();
  if (f.size() < kHeaderSize) {
    r.damage("header", "file 1 is " + num(int64_t(f.size())) + " bytes: shorter than its 56-byte header");
    return c;
  }
  c.header_read = true;
  read_header(f, c, r);
  if (c.settings) check_settings(c.settings, r);
  // Asks for the fixed part, not for complete directories: a file cut inside them still passes.
  // Loops must therefore go by c.tables.size() and c.columns.size(), not by the stored totals.
  c.counts_sound = c.table_total >= 0 && c.table_total <= kTables && c.column_total >= 0 &&
                   c.column_total <= kColumns && f.size() >= kFixedPart;
  if (!c.counts_sound) return c;
  read_directories(f, c, r);
  judge_directories(c, r);
  return c;
}

int find_table_named(const Catalog& c, const std::string& name) {
  for (const TableDesc& t : c.tables)
    if (catalog_name_equal(t.name, name)) return t.index;
  return -1;
}

int find_column_named(const Catalog& c, const TableDesc& t, const std::string& name) {
  if (!t.columns_in_range) return -1;
  // "#n" is read as a number and not tried as a name; a lone "#" is too short and is compared as a
  // name.
  if (name.size() >= 2 && name[0] == '#') {
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      // Testing n before it grows keeps it at 1000009 or less, so a long run of digits cannot
      // overflow.
      if (name[i] < '0' || name[i] > '9' || n > 100000) return -1;
      n = n * 10 + (name[i] - '0');
    }
    // Two steps from 1-based to 0-based: in a table whose first column is 5, "#2" gives 5 - 1 + 2
    // - 1 = 5, the sixth directory entry.
    return n >= 1 && n <= t.column_count ? t.first_column - 1 + n - 1 : -1;
  }
  for (int i = 0; i < t.column_count; ++i) {
    const ColumnInfo& col = c.columns[size_t(t.first_column - 1 + i)];
    if (catalog_name_equal(col.name, name)) return col.index;
  }
  return -1;
}

// Takes the absolute type code; the stored type of a computed column is negative and would give
// "?".
const char* type_name(int data_type) {
  static const char* const names[] = {"?", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  return data_type >= 1 && data_type <= 8 ? names[data_type] : "?";
}

}  // namespace zent::zdb
