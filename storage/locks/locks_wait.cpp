// Waiting for a lock: half-second steps that sleep, a progress line on screen line 24, and the
// question at the limit or when the user presses a key.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <time.h>

#include "console/console.h"
#include "console/keys.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/clock.h"
#include "storage/locks/locks_internal.h"

namespace zent {

namespace {

constexpr int kProgressRow = 24;
constexpr int kQuestionRow = 23;

// The cells of one screen line, to be put back as they were.
class SavedLine {
 public:
  SavedLine(Console& c, int row) : c_(c), row_(row) {
    std::memcpy(cells_.data(), at(), cells_.size());
  }
  void restore() {
    std::memcpy(at(), cells_.data(), cells_.size());
    c_.dirty = true;
  }

 private:
  uint8_t* at() { return c_.cells.data() + size_t(row_) * kScreenCols * 2; }
  Console& c_;
  int row_;
  std::array<uint8_t, kScreenCols * 2> cells_{};
};

// A line written from column 0, blanks to its end; the cursor stays where it was.
void write_line(Engine& e, int row, std::string_view text) {
  Console& c = e.console;
  const int r = c.cursor_row, k = c.cursor_col;
  std::string line(text.substr(0, kScreenCols));
  line.resize(kScreenCols, ' ');
  screen_write_at(e, row, 0, line);
  c.cursor_row = r;
  c.cursor_col = k;
}

void give_up(Engine& e, std::string_view name) {
  set_message_arg(e, name, 1);
  set_error(e, kMsgLockGivenUp);
}

}  // namespace

std::string lock_progress_text(int waited, int limit) {
  // waited / limit x 100, cut to two decimals, written with two.
  const long long hundredths = limit > 0 ? (long long)waited * 10000 / limit : 10000;
  std::string frac = std::to_string(hundredths % 100);
  if (frac.size() < 2) frac.insert(0, "0");
  return "Waiting in lock queue for a required resource: " + std::to_string(hundredths / 100) + "." +
         frac + "% complete.";
}

void lock_sleep(Engine& e) {
  const uint32_t ms = e.storage.lock_step_ms;
  if (os_sleep_ms(e.os, ms)) return;
  // A pending Ctrl-Break ends os_sleep_ms at once; the step is still slept so that a wait
  // never spins.
  struct timespec left {
    time_t(ms / 1000), long(ms % 1000) * 1000000L
  };
  while (nanosleep(&left, &left) != 0) {
  }
}

bool wait_for_lock(Engine& e, std::string_view name, const std::function<bool()>& attempt) {
  if (attempt()) return true;
  Console& c = e.console;
  const bool setlock = name == "SETLOCK";
  const int limit = std::max(0, e.values.settings.lock_wait_steps);
  SavedLine progress(c, kProgressRow);
  int waited = 0;
  do {
    lock_sleep(e);
    ++waited;
    write_line(e, kProgressRow, lock_progress_text(waited, limit));
    if (waited > limit || key_poll(e)) {
      c.key_pending = false;
      progress.restore();
      if (setlock) {
        give_up(e, name);
        return false;
      }
      SavedLine question(c, kQuestionRow);
      write_line(e, kQuestionRow, "Resources required by command are not available.");
      write_line(e, kProgressRow, "[ESC] to abort, any key to continue request.");
      // [ESC] leaves the question on screen with the command's error; any other key goes
      // back to waiting.
      if (read_key(e) == KEY_ESC) {
        give_up(e, name);
        return false;
      }
      question.restore();
      progress.restore();
      waited = 0;
    }
  } while (!attempt());
  progress.restore();
  return true;
}

}  // namespace zent
