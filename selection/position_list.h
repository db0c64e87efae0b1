// A list of row positions gathered through a key: blocks of 1026 entries; from the first
// full block on the blocks go to a temporary file, and a list that got one is read back
// through a 4106-byte buffer. A list of at most 1026 entries never makes a file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/temp_files.h"

namespace zent {

struct Engine;

constexpr size_t kPositionBlock = 1026;
constexpr size_t kPositionBlockBytes = 4 * kPositionBlock;  // 4104
constexpr size_t kListBufferBytes = 4106;

class PositionList {
 public:
  void add(Engine& e, int32_t pos);
  // Ends the gathering: a list that has a file writes its last block.
  void finish(Engine& e);
  // The next position, false at the end.
  bool next(Engine& e, int32_t& pos);
  void restart() { read_ = 0; }
  size_t count() const { return count_; }
  bool has_file() const { return file_.is_open(); }
  void clear();

 private:
  void write_block(Engine& e);

  std::array<uint8_t, kListBufferBytes> buf_{};
  size_t in_block_ = 0;
  size_t count_ = 0;
  size_t read_ = 0;
  TempFile file_;
  uint64_t buf_start_ = 0, buf_end_ = 0;  // the file range held in buf_ while reading
  bool reading_ = false;
};

}  // namespace zent
