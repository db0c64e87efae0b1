// The SQLite form: one table per table with the column types of export_values.h, one index
// per key, the views SQL can repeat as views, written into a temporary file in one
// transaction and renamed over the target.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/zdb/export_sink.h"

namespace zent::zdb {

namespace {

// Makes an SQL identifier of any name by doubling the quotes inside it: a"b becomes "a""b".
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// Works on one table at a time: begin_table prepares insert_, row runs it once per row, and
// end_table finalizes it and adds the indexes. All of this lies between open and finish, inside
// one transaction.
class SqliteSink : public ExportSink {
 public:
  SqliteSink(std::string path) : path_(std::move(path)), tmp_(path_ + ".tmp") {}
  // The statement goes before the connection, since sqlite3_close refuses while a statement is
  // alive. Without a completed finish the temporary file is removed and the target stays as it
  // was.
  ~SqliteSink() override {
    if (insert_) sqlite3_finalize(insert_);
    if (db_) sqlite3_close(db_);
    if (!finished_) ::unlink(tmp_.c_str());
  }

  bool open(std::string& error) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return fail(error, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    ::unlink(tmp_.c_str());
    // SQLite mostly hands out a connection even when the open fails, so the message is read from
    // it and the destructor still closes it.
    if (sqlite3_open_v2(tmp_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      return fail(error, db_ ? sqlite3_errmsg(db_) : "cannot be created");
    // Without a journal a failed transaction cannot be rolled back; that is bearable because a
    // failed export drops the whole temporary file.
    return exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", error);
  }

  bool begin_table(const std::string& name, const std::vector<ExportColumn>& columns, std::string& error) override {
    table_ = name;
    columns_ = columns;
    std::string create = "CREATE TABLE " + quoted(name) + " (";
    std::string insert = "INSERT INTO " + quoted(name) + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
      create += (i ? ", " : "") + quoted(columns[i].name) + " " + sql_type(columns[i].data_type);
      // One placeholder per column, so three columns give "VALUES (?, ?, ?" and row must bring its
      // cells in column order.
      insert += i ? ", ?" : "?";
    }
    if (!exec(create + ")", error)) return false;
    if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &insert_, nullptr) != SQLITE_OK)
      return fail(error, sqlite3_errmsg(db_));
    return true;
  }

  bool row(const std::vector<Cell>& cells, std::string& error) override {
    // A statement that has been stepped takes new bindings only after a reset. The reset keeps the
    // old values, which is why a null is bound explicitly too.
    sqlite3_reset(insert_);
    for (size_t i = 0; i < cells.size(); ++i) {
      const Cell& c = cells[i];
      // SQLite counts parameters from 1, the cells count from 0.
      const int at = int(i) + 1;
      switch (c.kind) {
        case Cell::Null: sqlite3_bind_null(insert_, at); break;
        case Cell::Integer: sqlite3_bind_int64(insert_, at, c.integer); break;
        case Cell::Real: sqlite3_bind_double(insert_, at, c.real); break;
        case Cell::Text: sqlite3_bind_text(insert_, at, c.text.data(), int(c.text.size()), SQLITE_TRANSIENT); break;
      }
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) return fail(error, sqlite3_errmsg(db_));
    return true;
  }

  bool end_table(std::string& error) override {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    // Index names share one namespace across the database, so the table name goes in front: key K
    // of table T gets the index "T.K".
    for (const ExportColumn& c : columns_)
      if (c.keyed && !exec("CREATE INDEX " + quoted(table_ + "." + c.name) + " ON " + quoted(table_) + " (" +
                               quoted(c.name) + ")",
                           error))
        return false;
    return true;
  }

  bool view(const std::string& name, const std::string& select, std::string& error) override {
    return exec("CREATE VIEW " + quoted(name) + " AS " + select, error);
  }

  bool finish(std::string& error) override {
    if (!exec("COMMIT", error)) return false;
    // The file is closed before the rename, and db_ is cleared so that the destructor does not
    // close it twice.
    if (sqlite3_close(db_) != SQLITE_OK) return fail(error, sqlite3_errmsg(db_));
    db_ = nullptr;
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) return fail(error, std::strerror(errno));
    finished_ = true;
    return true;
  }

 private:
  bool exec(const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    // The text is copied first, because sqlite3_free then releases SQLite's own buffer.
    const std::string why = message ? message : "SQLite failed";
    sqlite3_free(message);
    return fail(error, why);
  }
  bool fail(std::string& error, const std::string& why) const {
    error = path_ + ": " + why;
    return false;
  }

  std::string path_, tmp_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::string table_;
  std::vector<ExportColumn> columns_;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<ExportSink> sqlite_sink(const std::string& path, std::string& error) {
  auto sink = std::make_unique<SqliteSink>(path);
  if (!sink->open(error)) return nullptr;
  return sink;
}

}  // namespace zent::zdb
