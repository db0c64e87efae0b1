/*
 * Times bulk deletes, ID updates, compaction and a column type change on the zent engine and runs
 * the matching SQL on SQLite. Both halves act on a table named rows that the side objects already
 * hold, and each returns a PhaseResult whose count and sum let the caller compare the two. The
 * clock is read before the checking queries or scans start, so verification is not part of the
 * time. Errors from either engine surface as std::runtime_error.
 */
#include "bench/storage/maintenance_phases.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/storage/sqlite_side.h"
#include "bench/storage/zent_side.h"
#include "commands/maintenance.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"

namespace bench {

namespace {

void exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The text is copied into msg before sqlite3_free releases the buffer that err points to.
    const std::string msg = std::string("SQLite: ") + (err ? err : "?") + " in " + sql;
    sqlite3_free(err);
    throw std::runtime_error(msg);
  }
}

// Gives the first column of the first row, or 0 when no row comes. A NULL also reads as 0, as with
// sum() over an empty table.
int64_t sqlite_value(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  int64_t v = 0;
  if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

// The result refers into l, so the layout must outlive it; callers keep the layout in a named
// local for that reason.
const zent::ColumnLayout& column(const zent::TableLayout& l, const char* name) {
  for (const zent::ColumnLayout& c : l.columns)
    if (zent::catalog_name_equal(c.name.data(), name)) return c;
  throw std::runtime_error(std::string("no column ") + name);
}

// Rows and the sum of AMOUNT's integer parts, read by a scan (untimed check).
PhaseResult zent_count(ZentSide& z) {
  zent::Engine& e = z.engine();
  const zent::TableLayout l = zent::table_layout(e, z.table());
  const zent::ColumnLayout& amount = column(l, "AMOUNT");
  auto c = std::make_unique<zent::RowCursor>();
  zent::scan_open(e, *c, zent::table_info_load(e, z.table()));
  PhaseResult r;
  while (zent::scan_next(e, *c) == 1) {
    const uint8_t* p = c->record + zent::kRowHeaderSize + amount.offset;
    double v;
    // Type 7 is read as an 8-byte double, anything else as a 4-byte float. memcpy is used because
    // the field's offset in the record need not be aligned.
    if (amount.type == 7) {
      std::memcpy(&v, p, 8);
    } else {
      float f;
      std::memcpy(&f, p, 4);
      v = f;
    }
    ++r.count;
    // The cast drops the fraction, so 12.75 adds 12, as CAST(amount AS INTEGER) does in
    // sqlite_cast_copy.
    r.sum += int64_t(v);
  }
  return r;
}

}  // namespace

int64_t zent_delete_tenth(ZentSide& z, int k) { return zent_delete_digit(z, k).count; }

int64_t sqlite_delete_tenth(SqliteSide& s, int k) { return sqlite_delete_digit(s, k).count; }

PhaseResult zent_delete_digit(ZentSide& z, int k) {
  zent::Engine& e = z.engine();
  const zent::TableLayout l = zent::table_layout(e, z.table());
  const zent::ColumnLayout& id = column(l, "ID");
  Stopwatch w;
  zent::TableInfo info = zent::table_info_load(e, z.table());
  PhaseResult r;
  {
    // The inner block ends the key hold before the catalog is saved and the clock is read, so work
    // done on release is timed too.
    zent::KeyHold keys(e, z.table());
    auto c = std::make_unique<zent::RowCursor>();
    zent::scan_open(e, *c, info);
    while (zent::scan_next(e, *c) == 1)
      if (zent::rd32s(c->record + zent::kRowHeaderSize + id.offset) % 10 == k)
        r.count += zent::delete_row(e, true, c->current, info);
  }
  zent::save_catalog(e);
  r.seconds = w.seconds();
  // Reloaded from the catalog rather than taken from the local info, after the clock has stopped.
  r.sum = zent::table_info_load(e, z.table()).row_count;
  return r;
}

PhaseResult sqlite_delete_digit(SqliteSide& s, int k) {
  Stopwatch w;
  exec(s.handle(), "BEGIN");
  exec(s.handle(), "DELETE FROM rows WHERE id % 10 = " + std::to_string(k));
  PhaseResult r;
  // sqlite3_changes reports the latest INSERT, UPDATE or DELETE, which here is the DELETE above.
  r.count = sqlite3_changes(s.handle());
  exec(s.handle(), "COMMIT");
  r.seconds = w.seconds();
  r.sum = sqlite_value(s.handle(), "SELECT count(*) FROM rows");
  return r;
}

PhaseResult zent_raise_ids(ZentSide& z, int k, int32_t add) {
  zent::Engine& e = z.engine();
  const zent::TableLayout l = zent::table_layout(e, z.table());
  const zent::ColumnLayout& id = column(l, "ID");
  Stopwatch w;
  zent::TableInfo info = zent::table_info_load(e, z.table());
  PhaseResult r;
  {
    zent::KeyHold keys(e, z.table());
    zent::AppendStream stream;
    zent::open_append(e, stream, info);
    auto c = std::make_unique<zent::RowCursor>();
    zent::scan_open(e, *c, info);
    std::vector<uint8_t> row(zent::kMaxRowLength);
    while (zent::scan_next(e, *c) == 1) {
      const int32_t v = zent::rd32s(c->record + zent::kRowHeaderSize + id.offset);
      if (v % 10 != k) continue;
      // The row is copied out of the cursor's record and patched there, keeping its length. With k
      // = 4 and add = 1000, ID 1234 becomes 2234 and still ends in 4.
      std::memcpy(row.data(), c->record + zent::kRowHeaderSize, c->length);
      zent::wr32(row.data() + id.offset, uint32_t(v + add));
      r.count += zent::rewrite_row(e, c.get(), c->current, row.data(), c->length, info, stream);
    }
    // The stream is closed while the keys are still held; only then does the block end and info go
    // back to the catalog.
    zent::close_append(e, stream);
  }
  zent::table_info_store(e, info);
  zent::save_catalog(e);
  r.seconds = w.seconds();
  r.sum = zent::table_info_load(e, z.table()).row_count;
  return r;
}

PhaseResult sqlite_raise_ids(SqliteSide& s, int k, int32_t add) {
  Stopwatch w;
  exec(s.handle(), "BEGIN");
  exec(s.handle(), "UPDATE rows SET id = id + " + std::to_string(add) + " WHERE id % 10 = " + std::to_string(k));
  PhaseResult r;
  r.count = sqlite3_changes(s.handle());
  exec(s.handle(), "COMMIT");
  r.seconds = w.seconds();
  r.sum = sqlite_value(s.handle(), "SELECT count(*) FROM rows");
  return r;
}

PhaseResult zent_pack(ZentSide& z) {
  Stopwatch w;
  zent::op_pack(z.engine(), zent::PackOperands{});
  const double t = w.seconds();
  // A failed command is noticed through pending_error, so it is tested before the rows are
  // counted.
  if (z.engine().vm.pending_error != 0) throw std::runtime_error("PACK: error " + std::to_string(z.engine().vm.pending_error));
  PhaseResult r = zent_count(z);
  r.seconds = t;
  // zent_count also fills in the AMOUNT sum; it is cleared because sqlite_vacuum reports none.
  r.sum = 0;
  return r;
}

PhaseResult sqlite_vacuum(SqliteSide& s) {
  Stopwatch w;
  // VACUUM cannot run inside a transaction, so there is no BEGIN around it.
  exec(s.handle(), "VACUUM");
  PhaseResult r;
  r.seconds = w.seconds();
  r.count = sqlite_value(s.handle(), "SELECT count(*) FROM rows");
  return r;
}

PhaseResult zent_redefine_amount(ZentSide& z, bool to_double) {
  zent::RedefineOperands o;
  o.table = zent::Name{"ROWS", false};
  o.column = zent::Name{"AMOUNT", false};
  // These are the codes zent_count tells apart: 7 is read as a double, 2 as a float.
  o.type = to_double ? 7 : 2;
  Stopwatch w;
  zent::op_redefine(z.engine(), o);
  const double t = w.seconds();
  if (z.engine().vm.pending_error != 0)
    throw std::runtime_error("REDEFINE: error " + std::to_string(z.engine().vm.pending_error));
  PhaseResult r = zent_count(z);
  r.seconds = t;
  return r;
}

PhaseResult sqlite_cast_copy(SqliteSide& s, bool to_double) {
  const std::string type = to_double ? "DOUBLE" : "REAL";
  Stopwatch w;
  exec(s.handle(), "BEGIN");
  exec(s.handle(), "CREATE TABLE rows2 AS SELECT id, name, CAST(amount AS " + type +
                       ") AS amount, day, memo FROM rows");
  // Dropping the table also drops its index, which frees both names: rows for the rename and
  // rows_id for the new index. CREATE TABLE AS copies no indexes, so the index has to be built
  // again.
  exec(s.handle(), "DROP TABLE rows");
  exec(s.handle(), "ALTER TABLE rows2 RENAME TO rows");
  exec(s.handle(), "CREATE INDEX rows_id ON rows(id)");
  exec(s.handle(), "COMMIT");
  PhaseResult r;
  r.seconds = w.seconds();
  r.count = sqlite_value(s.handle(), "SELECT count(*) FROM rows");
  r.sum = sqlite_value(s.handle(), "SELECT sum(CAST(amount AS INTEGER)) FROM rows");
  return r;
}

}  // namespace bench
