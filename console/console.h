// Screen, keyboard and output channels: the 25 x 80 text screen of (CP437 character,
// attribute) cells, the keyboard, the line editor, the screen/printer/file channels, the
// paging prompts, colours, boxes and the beep. Shown by the terminal back-end (ncursesw)
// or kept in memory (headless).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/tune.h"
#include "platform/file.h"

namespace zent {

struct Engine;
class Terminal;

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;
constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastCol = kScreenCols - 1;
constexpr size_t kOutputBufferSize = 128;

// The output file of the file channel.
struct OutputFile {
  bool open = false;
  File file;
  std::string name;                              // as selected (for message 2004)
  std::array<uint8_t, kOutputBufferSize> buf{};
  size_t fill = 0;
};

// The printer: a sink file, opened for appending on first use.
struct Printer {
  std::string path;
  std::FILE* file = nullptr;
  bool failed = false;   // could not be opened: characters are lost
};

// Where keys come from when no terminal supplies them.
struct KeyScript {
  std::vector<ScriptKey> keys;
  size_t pos = 0;
  bool from_stdin = false;   // read line by line from standard input as more are needed
  bool stdin_done = false;
};

// State of the built-in record-count display and random numbers.
struct RoutineState {
  uint32_t rand_seed = 1;
  int count_row = 0, count_col = 0;
  int32_t count_total = 0, counter = 0;
};

struct Console {
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Screen: cells row-major, 2 bytes each (character, attribute), as video memory.
  std::array<uint8_t, kScreenRows * kScreenCols * 2> cells{};
  int row = 0, col = 0;            // where the next character goes
  int cursor_row = 0, cursor_col = 0;  // the hardware cursor
  uint8_t attr = 0x07;
  int fg = 7, bg = 0;
  bool mono = false;               // monochrome screen: colours are ignored
  bool dirty = true;               // the terminal needs redrawing

  // Channels.
  bool screen_on = true, printer_on = false, file_on = false;
  OutputFile out;
  Printer printer;

  // Keyboard.
  KeyScript script;
  bool script_keys = false;        // keys come from `script`, not the terminal
  bool break_flag = false;         // Ctrl-Break seen, reported as [ESC] by the next key read
  bool key_pending = false;        // a key press interrupted paged output

  // Settings (the SET instruction changes them).
  bool bell = true;
  int page_lines = 20;
  int page_width = 79;

  Tune tune;
  uint32_t beeps = 0;              // beeps played
  RoutineState routines;

  bool headless = true;
  std::string screen_file;         // --screen: dump at every end
  bool print_at_end = false;       // print the last screen on stdout at the end
  bool ended = false;
  std::string end_note;            // written on stderr at the end, after the terminal is given back
  std::unique_ptr<Terminal> term;  // the terminal back-end, when not headless
};

// ---- start and end ----------------------------------------------------------------
// Reads e.opts (headless, keys, keys_given, screen_file, printer_file); headless when asked or
// when stdin or stdout is not a terminal. False with a message on stderr when the key script
// is malformed or the terminal cannot be used.
bool console_init(Engine& e);
// At every end: output file closed with its end mark, printer flushed, screen dumped to
// --screen FILE, terminal restored. Safe to call more than once.
void console_end(Engine& e);

// ---- output to the active channels ------------------------------------------------
void put_char(Engine& e, uint8_t c);
void put_text(Engine& e, std::string_view text);
void put_count(Engine& e, std::string_view text, size_t n);  // the first n characters
void new_line(Engine& e);
// CR LF into the output file alone, when the file channel is on.
void file_line_end(Engine& e);
// Bytes into the output file alone, after what its buffer holds: the bulk path of a command
// that writes much text while the file is the only channel on. False when the file channel is
// off or the write failed (then the file is given up with message 2004, as for any write).
bool write_output_bytes(Engine& e, std::string_view bytes);
// A prompt: written with the channels forced to the screen alone, then restored.
void put_prompt(Engine& e, std::string_view text);
// Saves the channel flags, switches to the screen alone, and restores them on scope exit.
class ScreenOnly {
 public:
  explicit ScreenOnly(Engine& e);
  ~ScreenOnly();
  ScreenOnly(const ScreenOnly&) = delete;
  ScreenOnly& operator=(const ScreenOnly&) = delete;

 private:
  Console& c_;
  bool screen_, printer_, file_;
};

// ---- the screen -------------------------------------------------------------------
// Moves the cursor (and the hardware cursor); out-of-range positions are clamped.
void set_cursor(Engine& e, int row, int col);
void clear_screen(Engine& e);
void clear_rows(Engine& e, int from, int to);  // both rows included
void scroll_up(Engine& e);
// New page: screen cleared, form feed to the printer and the output file, when on.
void new_page(Engine& e);
// A double-line frame; the title is centred on the top line and clipped inside the corners.
void draw_box(Engine& e, std::string_view title, int left, int top, int right, int bottom);
// which: 1 foreground, 2 background. 0 on success, else -1 with pending_error 485 or 486.
int set_colour(Engine& e, int which, std::string_view name);
// The colour number a name selects (letter-by-letter match), among the first `count`; -1 if none.
int colour_by_name(std::string_view name, int count);
// The screen as 25 lines of UTF-8, trailing blanks removed, each ended by "\n".
std::string screen_text(const Console& c);
// One row's CP437 characters, trailing blanks kept.
std::string screen_row(const Console& c, int row);
// Writes characters at a position without moving the cursor of the channels (the teletype
// output of the record-count display); wraps at the line end, stops at the screen end.
void screen_write_at(Engine& e, int row, int col, std::string_view text);

// ---- the keyboard -----------------------------------------------------------------
// The waiting key's code, or 0 (Ctrl-Break counts as [ESC]). The key stays waiting.
uint16_t key_waiting(Engine& e);
// Waits for a key. When a key script runs out, the program ends in order with exit code 4.
uint16_t read_key(Engine& e);

// The line editor. Writes the prompt at (row, col) when both are valid (else at the cursor);
// the field runs from there to the end of the line, shortened by max_len >= 1; max_len < 0
// means no maximum. max_len 0 with wanted type 0 (none), TEXT or NOTE reads a single key:
// a special key gives its name and a blank. Returns the text typed (empty after [ESC]).
std::string read_line(Engine& e, std::string_view prompt, int row, int col, int max_len,
                      int wanted_type);

// ---- output selection -------------------------------------------------------------
// Closes the output file, switches screen and printer off and selects `name` (upper case)
// and, when given, `second` too unless both name files.
void select_output(Engine& e, std::string_view name, std::string_view second = {});
// Writes the end mark 1Ah and the buffer, closes the file, file channel off.
void close_output(Engine& e);
// Device of an output name: 1 SCREEN, 2 TERMINAL, 3 PRINTER, 4 BOTH (a prefix of at least
// three letters), 5 any other name (a file).
int output_device(std::string_view name);
// True when the printer sink can be written.
bool printer_ready(Engine& e);
// Bytes straight to the printer sink (print-screen), whatever the channels say.
void printer_write(Engine& e, std::string_view bytes);

// ---- prompts and paging -----------------------------------------------------------
bool key_poll(Engine& e);
uint16_t page_prompt(Engine& e);
bool list_prompt(Engine& e);
// "Press [ESC] to abort ..." when esc_check and a key waits; true when the user aborted.
bool abort_prompt(Engine& e);
// Shows text lines with tabs expanded, cut to the line width and paged; false when the user
// stopped it with [ESC].
bool show_text_lines(Engine& e, std::string_view text);

// ---- sound ------------------------------------------------------------------------
// When the bell is on, plays the tune (initially "MSL64O4GB-").
void beep(Engine& e);

}  // namespace zent
