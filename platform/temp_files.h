// Temporary files: created exclusively (never through an existing name or a symbolic link,
// readable by this user only) and recorded in the Os, so that every way out of the program
// can delete the ones still open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os.h"

namespace zent {

// Creates `host` with O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, mode 0600, and records it. The
// descriptor, or -1 with errno set (EEXIST or ELOOP when the name is taken).
int temp_file_create(Os& os, const std::string& host);
// Closes the descriptor, deletes the file and forgets it.
void temp_file_remove(Os& os, const std::string& host, int fd);
// Deletes every recorded file (the end of the program).
void temp_files_remove_all(Os& os);

// One temporary file: positional reads and writes, deleted when it goes.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { remove(); }
  TempFile(TempFile&& o) noexcept { *this = std::move(o); }
  TempFile& operator=(TempFile&& o) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Takes over a descriptor made by temp_file_create.
  void adopt(Os& os, int fd, std::string host, std::string dos_name);
  bool is_open() const { return fd_ >= 0; }
  const std::string& name() const { return dos_name_; }
  const std::string& host_path() const { return host_; }
  // All n bytes at offset; false on any failure (a full disk).
  bool write_at(uint64_t offset, const void* data, size_t n);
  // The bytes read (fewer only at the end of the file), -1 on error.
  int64_t read_at(uint64_t offset, void* data, size_t n);
  void remove();

 private:
  Os* os_ = nullptr;
  int fd_ = -1;
  std::string host_, dos_name_;
};

}  // namespace zent
