/*
 * Reads bytes from a file buffer or from memory, cuts them into lines and joins continued lines
 * into rows. get refills the buffer, next builds lines on it, and read_row calls next until a line
 * lacks the plus. The end of input is remembered, so later calls keep returning End.
 */
#include "exchange/line_reader.h"

#include "platform/file.h"

namespace zent {

namespace {

bool blank_only(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

}  // namespace

int LineReader::get() {
  if (!file_) return mem_at_ < mem_.size() ? uint8_t(mem_[mem_at_++]) : -1;
  if (at_ == fill_) {
    if (failed_) return -2;
    const int64_t n = file_->read(buf_, sizeof buf_);
    if (n < 0) {
      failed_ = true;
      return -2;
    }
    if (n == 0) return -1;
    fill_ = size_t(n);
    at_ = 0;
  }
  return buf_[at_++];
}

LineStatus LineReader::next(std::string& line, size_t max, bool drop_excess) {
  line.clear();
  if (ended_) return LineStatus::End;
  while (true) {
    const int c = get();
    if (c == -2) return LineStatus::ReadError;
    if (c == -1 || c == 0x1A) {
      ended_ = true;
      // Text before the end of the file still counts as a line, even without a line end.
      return line.empty() ? LineStatus::End : LineStatus::Line;
    }
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return LineStatus::Line;
    }
    // LF is tested first, so a line of exactly max characters passes.
    if (line.size() >= max) {
      if (drop_excess) continue;
      return LineStatus::TooLong;
    }
    line += char(c);
  }
}

RowRead read_row(LineReader& r, std::string& row, char plus, void (*echo)(void*, const std::string&), void* ctx) {
  row.clear();
  bool in_row = false;
  std::string line;
  while (true) {
    const LineStatus st = r.next(line);
    if (st == LineStatus::End) return {in_row ? LineStatus::Line : LineStatus::End, in_row};
    if (st != LineStatus::Line) return {st, false};
    if (echo) echo(ctx, line);
    if (!in_row && blank_only(line)) continue;
    in_row = true;
    const size_t last = line.find_last_not_of(' ');
    if (last != std::string::npos && line[last] == plus) {
      row.append(line, 0, last);
      // A plus on the file's last line promises more, so the row is returned as partial.
      if (r.at_end()) return {LineStatus::Line, true};
      continue;
    }
    row += line;
    return {LineStatus::Line, false};
  }
}

}  // namespace zent
