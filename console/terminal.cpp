/*
 * Shows the console's cell array through ncurses and turns the bytes typed into key codes. Output
 * runs from console_refresh, which decides whether a redraw is due, to render. Input runs from
 * read_byte through fill, which collects bytes_ and decodes them into the queue keys_, to
 * peek_key, drop_key and wait_key. The saved terminal modes and the active flag are global, so a
 * signal handler can restore the terminal without a Terminal object.
 */
#include "console/terminal.h"

#ifndef NCURSES_WIDECHAR
// Must come before curses.h, which declares the wide-character calls used in render only when this
// is set.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "console/console.h"
#include "console/cp437.h"
#include "console/screen_internal.h"
#include "platform/ctrl_break.h"

namespace zent {

namespace {

// The terminal is the process's: what a fatal signal needs to give it back lives here, as the
// only state a signal handler can reach.
volatile sig_atomic_t g_terminal_active = 0;
struct termios g_saved_termios;
bool g_saved_termios_valid = false;

// SIGTERM and SIGHUP end the program in order (platform/ctrl_break.h); these end it at once.
constexpr int kFatalSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL};

// Async-signal-safe: the attributes, the cursor, the normal screen and the terminal modes.
void restore_terminal_now() {
  // The flag makes a second restore, or one after close, do nothing.
  if (!g_terminal_active) return;
  static const char kReset[] = "\033[0m\033[?25h\033[?1049l\r\n";
  ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  (void)ignored;
  if (g_saved_termios_valid) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  g_terminal_active = 0;
}

// Raising the signal again under its default action lets the process end by that signal, so the
// parent sees the true cause.
void restore_from_signal(int sig) {
  restore_terminal_now();
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_signal_restore() {
  for (int sig : kFatalSignals) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = restore_from_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

bool utf8_locale() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// PC colour numbers in the terminal's (ANSI) order.
constexpr short kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

// The order matters: the locale is set before newterm because ncurses relies on it for character
// output, and the modes are saved before newterm can change them. On failure `error` is filled and
// nullptr returned.
std::unique_ptr<Terminal> Terminal::open(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal";
    return nullptr;
  }
  std::setlocale(LC_ALL, "");
  if (!utf8_locale() && !std::setlocale(LC_CTYPE, "C.UTF-8")) {
    error = "no UTF-8 locale is available for the terminal";
    return nullptr;
  }
  g_saved_termios_valid = tcgetattr(STDIN_FILENO, &g_saved_termios) == 0;
  // newterm reports failure by returning null, where initscr would end the program.
  SCREEN* scr = newterm(nullptr, stdout, stdin);
  if (!scr) {
    error = "the terminal type (TERM) is unknown or cannot be used";
    return nullptr;
  }
  set_term(scr);
  std::unique_ptr<Terminal> t(new Terminal());
  t->open_ = true;
  g_terminal_active = 1;
  install_signal_restore();
  os_set_forced_end_hook(restore_terminal_now);
  // In raw mode Ctrl-C arrives as an input byte and does not raise SIGINT.
  raw();
  noecho();
  nonl();
  // With keypad off, ncurses passes escape sequences through byte by byte, which is what
  // decode_terminal_key works on.
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    t->colour_ = true;
    // Pair 0 is reserved by curses, so 8 backgrounds times 16 foregrounds need 128 + 1 pairs.
    // These pair formulas must match those in render.
    t->colour16_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        if (!t->colour16_ && fg >= 8) continue;
        const short f = short(kPcToAnsi[fg & 7] + (fg >= 8 ? 8 : 0));
        const int pair = t->colour16_ ? 1 + bg * 16 + fg : 1 + bg * 8 + fg;
        if (pair < COLOR_PAIRS) init_pair(short(pair), f, kPcToAnsi[bg]);
      }
  }
  return t;
}

Terminal::~Terminal() { close(); }

// Can be called repeatedly: open_ is cleared first, so the destructor does nothing after an
// explicit close.
void Terminal::close() {
  if (!open_) return;
  open_ = false;
  curs_set(1);
  endwin();
  g_terminal_active = 0;
  if (g_saved_termios_valid) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
}

void Terminal::render(const Console& c) {
  if (!open_) return;
  // Leaves resized_ set, so console_refresh keeps treating the screen as changed and the first
  // full drawing after enlargement starts with a clear.
  if (LINES < kScreenRows || COLS < kScreenCols) {
    erase();
    const std::string msg = "This program needs a terminal of at least 80 x 25; this one is " +
                            std::to_string(COLS) + " x " + std::to_string(LINES) +
                            ". Please enlarge it.";
    int row = 0;
    // Breaks the message into pieces of the terminal's width; the step is at least 1, so the loop
    // ends even if COLS is 0.
    for (size_t i = 0; i < msg.size() && row < LINES; i += size_t(COLS > 0 ? COLS : 1), ++row)
      mvaddnstr(row, 0, msg.c_str() + i, COLS);
    curs_set(0);
    refresh();
    return;
  }
  if (resized_) {
    clear();
    resized_ = false;
  }
  for (int r = 0; r < kScreenRows; ++r)
    for (int k = 0; k < kScreenCols; ++k) {
      const uint8_t* p = cell(c, r, k);
      wchar_t wc[2] = {wchar_t(cp437_to_unicode(p[0])), 0};
      // The low four bits are the foreground, the next three the background; the top bit is not
      // used. Attribute 1E hex gives 14 on 1: pair 1 + 16 + 14 = 31 with 16 colours, or pair 1 + 8
      // + 6 = 15 in bold with 8.
      const int fg = p[1] & 0x0F, bg = (p[1] >> 4) & 0x07;
      attr_t a = A_NORMAL;
      short pair = 0;
      if (colour_) {
        pair = short(colour16_ ? 1 + bg * 16 + fg : 1 + bg * 8 + (fg & 7));
        if (!colour16_ && fg >= 8) a |= A_BOLD;
      } else {
        if (bg != 0) a |= A_REVERSE;
        if (fg >= 8) a |= A_BOLD;
      }
      cchar_t cc;
      setcchar(&cc, wc, a, pair, nullptr);
      mvadd_wch(r, k, &cc);
    }
  curs_set(1);
  // Comes after the drawing loop, since each mvadd_wch moves the curses cursor.
  move(c.cursor_row, c.cursor_col);
  refresh();
  last_render_ = std::chrono::steady_clock::now();
}

// Returns a byte from 0 to 255, -1 when none came in time, or -2 after a size change. Callers
// treat both negative values as no more input.
int Terminal::read_byte(int timeout_ms) {
  timeout(timeout_ms);
  const int ch = getch();
  if (ch == KEY_RESIZE) {
    resized_ = true;
    return -2;
  }
  return ch == ERR ? -1 : (ch & 0xFF);
}

void Terminal::fill(int timeout_ms) {
  int b = read_byte(timeout_ms);
  while (b >= 0) {
    bytes_ += char(b);
    b = read_byte(0);
  }
  while (!bytes_.empty()) {
    DecodedKey d = decode_terminal_key(bytes_, false);
    if (d.status == DecodedKey::NeedMore) {
      // An escape sequence may still be arriving: wait a little for the rest of it.
      const int more = read_byte(25);
      if (more >= 0) {
        bytes_ += char(more);
        continue;
      }
      // Nothing followed within 25 ms, so the decoder is told that these bytes are all there is.
      // If it still wants more, they are all skipped, which empties bytes_ and ends the loop.
      d = decode_terminal_key(bytes_, true);
      if (d.status == DecodedKey::NeedMore) d = DecodedKey{DecodedKey::Skip, bytes_.size(), 0, false};
    }
    bytes_.erase(0, d.used);
    if (d.status == DecodedKey::Key) keys_.push_back(d);
  }
}

bool Terminal::input_check_due() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  const int64_t now = int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  // The starting value lies far in the past, so the first ask is always due; being only half of
  // INT64_MIN, it keeps this subtraction from overflowing.
  if (now - last_input_check_ns_ < kInputCheckNs) return false;
  last_input_check_ns_ = now;
  return true;
}

// Leaves brk untouched when it returns 0, so the caller must set it beforehand.
uint16_t Terminal::peek_key(bool& brk) {
  if (keys_.empty() && input_check_due()) fill(0);
  if (keys_.empty()) return 0;
  brk = keys_.front().brk;
  return keys_.front().code;
}

void Terminal::drop_key() {
  if (!keys_.empty()) keys_.pop_front();
}

// A queued key is returned at once without reading the terminal. Bytes that decode to no key also
// give 0, possibly before the timeout is over.
uint16_t Terminal::wait_key(int timeout_ms, bool& brk) {
  if (keys_.empty()) fill(timeout_ms);
  if (keys_.empty()) return 0;
  const DecodedKey d = keys_.front();
  keys_.pop_front();
  brk = d.brk;
  return d.code;
}

bool Terminal::redraw_due() {
  return std::chrono::steady_clock::now() - last_render_ >= std::chrono::milliseconds(20);
}

void Terminal::bell() {
  // The leading :: selects the curses function, not the console's own beep.
  if (open_) ::beep();
}

// When the rate limit holds a redraw back, dirty stays set and a later call draws the change.
// Nothing redraws by itself, so code about to wait should pass force.
void console_refresh(Console& c, bool force) {
  if (!c.term) return;
  if (c.term->resized()) c.dirty = true;
  if (!c.dirty) return;
  if (!force && !c.term->redraw_due()) return;
  c.term->render(c);
  c.dirty = false;
}

}  // namespace zent
