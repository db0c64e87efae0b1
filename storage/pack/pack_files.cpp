/*
 * Creates three new files, exchanges them with the open database's files while they are filled,
 * and can reverse that exchange. The order is create, swap_in, writes through the storage, then a
 * keep call and restore. The array old_ holds the new files until swap_in and the old ones after
 * it; a second exchange in restore turns that round again. The destructor calls restore too, so
 * leaving early without a keep call puts the old files and catalog back and deletes the new ones.
 */
#include "storage/pack/pack_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/engine.h"
#include "storage/catalog/catalog_records.h"

namespace zent {

bool sync_file(File& f) { return f.is_open() && fsync(f.fd()) == 0; }

void sync_directory_of(const std::string& host_path) {
  const std::string dir = std::filesystem::path(host_path).parent_path().string();
  // A path with no directory part, such as `new.db`, has an empty parent: the current directory is
  // synced then.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

NewDatabaseFiles::NewDatabaseFiles(Engine& e) : e_(e) {}

NewDatabaseFiles::~NewDatabaseFiles() {
  try {
    restore();
  } catch (...) {
  }
}

bool NewDatabaseFiles::create(const std::array<std::string, 3>& hosts, bool& exists) {
  hosts_ = hosts;
  exists = false;
  for (int f = 0; f < 3; ++f) {
    if (old_[size_t(f)].create_new(hosts_[size_t(f)], Share::Compat)) continue;
    exists = old_[size_t(f)].last_error() == EEXIST;
    // made_ stays false here, so restore does nothing later and a file that existed before the
    // call is not deleted.
    for (int g = 0; g < f; ++g) {
      old_[size_t(g)].close();
      std::error_code ec;
      std::filesystem::remove(hosts_[size_t(g)], ec);
    }
    return false;
  }
  made_ = true;
  return true;
}

void NewDatabaseFiles::swap_in() {
  Storage& s = e_.storage;
  image_ = CatalogImage::capture(s);
  std::memcpy(counters_.data(), s.fixed.data() + kHdrDataEnd, 8);
  data_end_on_disk_ = s.data_end_on_disk;
  disk_tables_ = s.disk_tables;
  disk_columns_ = s.disk_columns;
  for (int f = 0; f < 3; ++f) std::swap(s.files[size_t(f)], old_[size_t(f)]);
  swapped_ = true;
}

void NewDatabaseFiles::sync_all() {
  for (File& f : e_.storage.files) sync_file(f);
}

void NewDatabaseFiles::restore() {
  if (restored_ || !made_) return;
  // Set before the work, so the destructor's call after an explicit restore returns at once.
  restored_ = true;
  Storage& s = e_.storage;
  if (mode_ != Mode::KeepSwitched && swapped_ && s.open && s.files[0].is_open()) {
    s.streams.clear();
    for (int f = 0; f < 3; ++f) std::swap(s.files[size_t(f)], old_[size_t(f)]);
    image_.install(s);
    std::memcpy(s.fixed.data() + kHdrDataEnd, counters_.data(), 8);
    s.data_end_on_disk = data_end_on_disk_;
    s.disk_tables = disk_tables_;
    s.disk_columns = disk_columns_;
    ++s.row_changes;
  }
  // old_ holds the new files now (or, kept switched, the old ones).
  for (File& f : old_) f.close();
  if (mode_ == Mode::Undo) {
    for (const std::string& h : hosts_) {
      std::error_code ec;
      std::filesystem::remove(h, ec);
    }
  }
}

}  // namespace zent
