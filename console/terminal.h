// The terminal back-end: draws the cell array with ncursesw in a UTF-8 terminal and decodes
// the keys the terminal sends. One per process (the terminal is the process's).
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "console/keys.h"

namespace zent {

struct Console;

class Terminal {
 public:
  // Takes over the terminal on stdin/stdout; nullptr with a message when it cannot.
  static std::unique_ptr<Terminal> open(std::string& error);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws the screen (or, when the terminal is smaller than 80 x 25, a message saying so).
  void render(const Console& c);
  // The next key without taking it, or 0 when none is there (brk: it is Ctrl-C). Asked at
  // every statement end, so the terminal itself is read at most every kInputCheckNs: a key
  // typed meanwhile is seen at the first ask after that.
  uint16_t peek_key(bool& brk);
  static constexpr int64_t kInputCheckNs = 2'000'000;
  void drop_key();
  // Waits up to timeout_ms for a key and takes it; 0 when none came (or the size changed).
  uint16_t wait_key(int timeout_ms, bool& brk);
  void bell();
  // Gives the terminal back (also done by the destructor and on a fatal signal).
  void close();
  bool resized() const { return resized_; }
  // Rate limit of redraws that nobody waits for: true when the last one is 20 ms old.
  bool redraw_due();

 private:
  Terminal() = default;
  // Reads the bytes that come within timeout_ms (then those that follow at once) and decodes
  // them into keys.
  void fill(int timeout_ms);
  int read_byte(int timeout_ms);
  // True when the terminal was last read kInputCheckNs ago or more (a coarse clock: a few
  // nanoseconds to ask, against a system call per read).
  bool input_check_due();

  std::string bytes_;
  std::deque<DecodedKey> keys_;
  bool open_ = false;
  bool resized_ = true;
  bool colour_ = false;
  bool colour16_ = false;
  std::chrono::steady_clock::time_point last_render_{};
  int64_t last_input_check_ns_ = INT64_MIN / 2;
};

}  // namespace zent
