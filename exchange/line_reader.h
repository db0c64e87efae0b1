// Lines and rows of a data or dump file. LF and CR LF end lines; a 1Ah byte ends the file;
// a row continues over the next line while a line ends with the PLUS character followed
// only by blanks. Reads from a file or from memory (the fuzz targets).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zent {

class File;

constexpr size_t kLoadLineMax = 5000;

enum class LineStatus { Line, End, TooLong, ReadError };

class LineReader {
 public:
  explicit LineReader(File& f) : file_(&f) {}
  explicit LineReader(std::string_view bytes) : mem_(bytes) {}

  // The next line without its end: at most `max` characters, else TooLong (the characters
  // read are consumed up to `max`), or with `drop_excess` the line's further characters
  // dropped.
  LineStatus next(std::string& line, size_t max = kLoadLineMax, bool drop_excess = false);
  // Whether the last line read was ended by the end of the file rather than a line end.
  bool at_end() const { return ended_; }

 private:
  int get();  // the next byte, -1 at the end, -2 on a read error
  File* file_ = nullptr;
  std::string_view mem_;
  size_t mem_at_ = 0;
  uint8_t buf_[8192];
  size_t fill_ = 0, at_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// One row: lines joined while they end with `plus` (the plus and the blanks after it
// dropped); empty and blank lines before a row skipped. `echo` (may be null) receives every
// line read. End when no row is left; `partial` set when the file ended inside a row.
struct RowRead {
  LineStatus status = LineStatus::End;
  bool partial = false;
};
RowRead read_row(LineReader& r, std::string& row, char plus, void (*echo)(void*, const std::string&) = nullptr,
                 void* echo_ctx = nullptr);

}  // namespace zent
