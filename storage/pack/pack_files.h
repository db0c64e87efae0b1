// The three files a PACK or RELOAD writes, swapped in for the open database's while they are
// written: on any way out before the end (an error, an interruption, a fatal error unwinding)
// the open database gets its own files and catalog back and the new files are deleted.
#pragma once
#include <array>
#include <string>

#include "platform/file.h"
#include "storage/catalog/catalog_maintenance.h"

namespace zent {

struct Engine;

class NewDatabaseFiles {
 public:
  explicit NewDatabaseFiles(Engine& e);
  ~NewDatabaseFiles();
  NewDatabaseFiles(const NewDatabaseFiles&) = delete;
  NewDatabaseFiles& operator=(const NewDatabaseFiles&) = delete;

  // Creates the three files exclusively (held exclusively, as a single user holds them).
  // False, none left behind, when one cannot be made; `exists` tells whether one existed.
  bool create(const std::array<std::string, 3>& hosts, bool& exists);
  // The new files become the open database's; the old ones stay open here for reading.
  void swap_in();
  File& old_file(int f) { return old_[size_t(f)]; }
  // Every new file's data on disk.
  void sync_all();
  // PACK done: the new files stay the database's, the old ones (renamed over) are closed.
  void keep_switched() { mode_ = Mode::KeepSwitched; }
  // RELOAD done: the new files are kept but closed; the open database gets its own back.
  void keep_aside() { mode_ = Mode::KeepAside; }
  // The old files and catalog go back to the open database (unless kept switched); the new
  // files are closed and, unless kept, deleted.
  void restore();
  const std::array<std::string, 3>& hosts() const { return hosts_; }

 private:
  Engine& e_;
  std::array<std::string, 3> hosts_;
  std::array<File, 3> old_;
  enum class Mode { Undo, KeepAside, KeepSwitched };
  Mode mode_ = Mode::Undo;
  bool made_ = false, swapped_ = false, restored_ = false;
  CatalogImage image_;
  std::array<uint8_t, 8> counters_{};
  int32_t data_end_on_disk_ = 0;
  int disk_tables_ = 0, disk_columns_ = 0;
};

// fsync of a file and of the directory that holds a host path.
bool sync_file(File& f);
void sync_directory_of(const std::string& host_path);

}  // namespace zent
