// Start and end of the console, and the beep.
#include "console/console.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "console/screen_internal.h"
#include "console/terminal.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/ctrl_break.h"

namespace zent {

Console::Console() {
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
}

Console::~Console() = default;

namespace {

std::string default_printer_path(const Options& o) {
  if (!o.printer_file.empty()) return o.printer_file;
  if (const char* env = std::getenv("ZENT_PRINTER"); env && *env) return env;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) return std::string(cwd) + "/PRN.TXT";
  return "PRN.TXT";
}

void write_screen_file(const Console& c) {
  if (c.screen_file.empty()) return;
  std::FILE* f = std::fopen(c.screen_file.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "zent: cannot write the screen to %s\n", c.screen_file.c_str());
    return;
  }
  const std::string text = screen_text(c);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace

bool console_init(Engine& e) {
  Console& c = e.console;
  const Options& o = e.opts;
  c.screen_file = o.screen_file;
  c.printer.path = default_printer_path(o);
  c.headless = o.headless || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO);
  if (o.keys_given) {
    std::string error;
    if (!parse_key_script(o.keys, c.script.keys, error)) {
      std::fprintf(stderr, "zent: %s\n", error.c_str());
      return false;
    }
    c.script_keys = true;
  } else if (c.headless) {
    c.script.from_stdin = true;
    c.script_keys = true;
  }
  os_install_break(e.os);
  c.print_at_end = !c.headless || c.screen_file.empty();
  if (!c.headless) {
    std::string error;
    c.term = Terminal::open(error);
    if (!c.term) {
      std::fprintf(stderr, "zent: cannot use the terminal: %s (--headless runs without one)\n",
                   error.c_str());
      return false;
    }
    c.dirty = true;
    console_refresh(c, true);
  }
  return true;
}

void console_end(Engine& e) {
  Console& c = e.console;
  if (c.ended) return;
  c.ended = true;
  close_output(e);
  if (c.printer.file) {
    std::fclose(c.printer.file);
    c.printer.file = nullptr;
  }
  if (c.term) c.term->close();
  // The last screen stays readable after the end, as it stayed on the PC: printed on the
  // terminal's own screen, or on stdout by a headless run that writes no --screen file.
  if (c.print_at_end) {
    std::string text = screen_text(c);
    while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
    if (text != "\n") std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  write_screen_file(c);
  if (!c.end_note.empty()) {
    std::fputs(c.end_note.c_str(), stderr);
    std::fflush(stderr);
  }
}

void beep(Engine& e) {
  Console& c = e.console;
  if (!c.bell) return;
  ++c.beeps;
  const std::vector<ToneStep> steps = tune_steps(c.tune);
  if (!c.term) return;  // headless: silence, and no waiting
  console_refresh(c, true);
  for (const ToneStep& s : steps) {
    if (!s.rest) c.term->bell();
    // A unit is 1/512 s; a pending Ctrl-Break cuts the tune short.
    if (!os_sleep_ms(e.os, s.units * 1000u / 512u)) break;
  }
}

}  // namespace zent
