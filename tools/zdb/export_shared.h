// zdb export as one more user of the database: the engine opens it, takes the database lock
// and every table's lock as the dump of a table does (not waiting for users that only have
// a table in use), so that no command of another user is writing while the files are read,
// and reads views through the engine's own view reader.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/catalog/table_info.h"

namespace zent {
struct Engine;
}

namespace zent::zdb {

class SharedDatabase {
 public:
  SharedDatabase();
  ~SharedDatabase();  // the locks given back, the database closed
  SharedDatabase(const SharedDatabase&) = delete;
  SharedDatabase& operator=(const SharedDatabase&) = delete;

  enum class Opened {
    Locked,    // open, and every lock held
    Unlocked,  // open, but the files take no locks here (read-only files, no locking service)
    Closed,    // the engine could not open it (why: `note`); the export goes on without
    Busy,      // another user keeps it (exclusively, or a table past the wait): nothing exported
  };
  // `stem`: the host path of the database without 1.qdx; `file1`: the host path of file 1.
  Opened open(const std::string& stem, const std::string& file1, std::string& note);
  bool is_open() const;
  // The engine that holds it (forms and reports are read through the engine's own readers).
  Engine& engine() { return *e_; }
  // Gives every lock back (the database stays open).
  void release();

  // The rows of view `name` through the view reader: once the read has begun, its row
  // layout to `begin`, then each combined row to `row`. False with `error` set (nothing
  // begun when the read could not start; false from a callback stops it, error left empty).
  bool read_view(const std::string& name, const std::function<bool(const TableLayout&)>& begin,
                 const std::function<bool(const uint8_t*, size_t)>& row, std::string& error);

 private:
  std::unique_ptr<Engine> e_;
};

}  // namespace zent::zdb
