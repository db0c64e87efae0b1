/*
 * Carries out the benchmark's operations on one SQLite database file through a connection that
 * create opens and the destructor closes. create must come first, then append; key_entries and
 * range_scan name the index rows_id and so need build_key before them. Statements are prepared
 * inside the timed part, and each query sums the column it reads so that the rows are really
 * fetched. Failed statements throw std::runtime_error.
 */
#include "bench/storage/sqlite_side.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace bench {

namespace {

// A prepared statement, finalized when it goes.
class Statement {
 public:
  // When this throws, the destructor does not run; a failed prepare leaves st_ null, so there is
  // nothing to finalize.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db) + " in " + sql);
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const { return st_; }
  // SQLITE_ROW or SQLITE_DONE; anything else throws.
  int step() {
    const int rc = sqlite3_step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
    return rc;
  }
  void reset() { sqlite3_reset(st_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace

SqliteSide::~SqliteSide() {
  // The statements are locals of the methods and already finalized by now; sqlite3_close would
  // refuse to close with one still open.
  if (db_) sqlite3_close(db_);
}

void SqliteSide::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string msg = std::string("SQLite: ") + (err ? err : "?") + " in " + sql;
    sqlite3_free(err);
    throw std::runtime_error(msg);
  }
}

void SqliteSide::create(const std::string& dir) {
  // Kept for disk_bytes, which asks the file system for the size of this file.
  path_ = dir + "/bench.sqlite";
  if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("SQLite: cannot open " + path_);
  exec("PRAGMA journal_mode=OFF");
  exec("PRAGMA synchronous=OFF");
  exec("CREATE TABLE rows (id INTEGER, name TEXT, amount REAL, day INTEGER, memo TEXT)");
}

PhaseResult SqliteSide::append(const std::vector<GenRow>& rows) {
  PhaseResult out;
  Stopwatch w;
  exec("BEGIN");
  {
    // The block finalizes the insert statement before COMMIT, still within the timed part.
    Statement ins(db_, "INSERT INTO rows (id, name, amount, day, memo) VALUES (?, ?, ?, ?, ?)");
    sqlite3_stmt* st = ins.get();
    for (const GenRow& g : rows) {
      sqlite3_bind_int(st, 1, g.id);
      sqlite3_bind_text(st, 2, g.name.data(), int(g.name.size()), SQLITE_STATIC);
      sqlite3_bind_double(st, 3, double(g.amount));
      sqlite3_bind_int(st, 4, g.day);
      sqlite3_bind_text(st, 5, g.memo.data(), int(g.memo.size()), SQLITE_STATIC);
      ins.step();
      ins.reset();
      ++out.count;
    }
  }
  exec("COMMIT");
  out.seconds = w.seconds();
  // Counted after the clock has stopped, as a check that the table holds what was inserted.
  Statement n(db_, "SELECT count(*) FROM rows");
  n.step();
  out.sum = sqlite3_column_int64(n.get(), 0);
  return out;
}

PhaseResult SqliteSide::build_key() {
  PhaseResult out;
  Stopwatch w;
  exec("CREATE INDEX rows_id ON rows (id)");
  out.seconds = w.seconds();
  out.count = 1;
  return out;
}

// Frees the index name, so that build_key can run again.
void SqliteSide::drop_key() { exec("DROP INDEX rows_id"); }

int64_t SqliteSide::key_entries() {
  // INDEXED BY makes the statement fail rather than fall back to the table, so the count really
  // comes from the index.
  Statement q(db_, "SELECT count(*) FROM rows INDEXED BY rows_id WHERE id > -2147483648");
  q.step();
  return sqlite3_column_int64(q.get(), 0);
}

PhaseResult SqliteSide::lookups(const std::vector<int32_t>& ids) {
  PhaseResult out;
  Stopwatch w;
  Statement q(db_, "SELECT day FROM rows WHERE id = ?");
  sqlite3_stmt* st = q.get();
  for (int32_t id : ids) {
    sqlite3_bind_int(st, 1, id);
    while (q.step() == SQLITE_ROW) {
      out.sum += sqlite3_column_int(st, 0);
      ++out.count;
    }
    // A statement must be reset before new values can be bound, so this precedes the next id even
    // when nothing was found.
    q.reset();
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult SqliteSide::range_scan(int32_t low, int32_t high) {
  PhaseResult out;
  Stopwatch w;
  // BETWEEN includes both bounds, as the interface asks.
  Statement q(db_, "SELECT day FROM rows INDEXED BY rows_id WHERE id BETWEEN ? AND ?");
  sqlite3_stmt* st = q.get();
  sqlite3_bind_int(st, 1, low);
  sqlite3_bind_int(st, 2, high);
  while (q.step() == SQLITE_ROW) {
    out.sum += sqlite3_column_int(st, 0);
    ++out.count;
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult SqliteSide::full_scan(int32_t min_id, char letter) {
  PhaseResult out;
  Stopwatch w;
  // NOT INDEXED: a full scan, as zent's scan is (the index would serve ID > n otherwise).
  Statement q(db_, "SELECT id FROM rows NOT INDEXED WHERE id > ? AND name LIKE ?");
  sqlite3_stmt* st = q.get();
  // LIKE ignores case for ASCII letters, so 'a' gives the pattern "a%", which finds names starting
  // with a or A.
  const std::string pattern = std::string(1, letter) + "%";
  sqlite3_bind_int(st, 1, min_id);
  sqlite3_bind_text(st, 2, pattern.data(), int(pattern.size()), SQLITE_TRANSIENT);
  while (q.step() == SQLITE_ROW) {
    out.sum += sqlite3_column_int(st, 0);
    ++out.count;
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult SqliteSide::lookups_in_transaction(const std::vector<int32_t>& ids) {
  Stopwatch w;
  exec("BEGIN");
  PhaseResult out = lookups(ids);
  exec("COMMIT");
  // Replaces the time set by lookups, so that BEGIN and COMMIT count too. The single transaction
  // spares taking and releasing the read lock for each id.
  out.seconds = w.seconds();
  return out;
}

PhaseResult SqliteSide::plain_scan() {
  PhaseResult out;
  Stopwatch w;
  // Without NOT INDEXED, SQLite could answer from rows_id alone, since that index holds the only
  // column asked for.
  Statement q(db_, "SELECT id FROM rows NOT INDEXED");
  sqlite3_stmt* st = q.get();
  while (q.step() == SQLITE_ROW) {
    out.sum += sqlite3_column_int(st, 0);
    ++out.count;
  }
  out.seconds = w.seconds();
  return out;
}

uint64_t SqliteSide::disk_bytes() { return std::filesystem::file_size(path_); }

}  // namespace bench
