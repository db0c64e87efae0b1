// Paging and interrupting prompts, and paged text output.
#include "console/console.h"
#include "engine/engine.h"
#include "platform/ctrl_break.h"

namespace zent {

namespace {

// Longer input lines are split, not cut: 600 characters become pieces of 256, 256 and 88, each
// displayed on its own line and counted towards the page.
constexpr size_t kMaxLine = 256;

uint16_t prompt_and_key(Engine& e, std::string_view text) {
  // This object lives until the function returns, so the prompt, the wait for the key and the line
  // end all happen under it.
  ScreenOnly only(e);
  put_text(e, text);
  const uint16_t k = read_key(e);
  new_line(e);
  return k;
}

}  // namespace

// Takes the waiting key and leaves only key_pending behind. The key's value is dropped, so even
// ESC merely leads to the prompt, where the next key decides.
bool key_poll(Engine& e) {
  if (!e.vm.esc_check || !key_waiting(e)) return false;
  read_key(e);
  e.console.key_pending = true;
  return true;
}

// The wording depends on key_pending. Only the interrupted case turns ESC into quit_request; after
// a full page the caller has to compare the returned key itself.
uint16_t page_prompt(Engine& e) {
  Console& c = e.console;
  if (c.key_pending) {
    const uint16_t k = prompt_and_key(e, "Press [ESC] to abort, anything else to continue");
    if (k == KEY_ESC) e.vm.quit_request = true;
    else c.key_pending = false;
    return k;
  }
  return prompt_and_key(e, "More output follows, [ESC] to quit, any key to continue");
}

bool list_prompt(Engine& e) {
  if (!e.console.screen_on) return false;
  return prompt_and_key(e, "More output follows -- press [ESC] to quit any key to continue") == KEY_ESC;
}

bool show_text_lines(Engine& e, std::string_view text) {
  Console& c = e.console;
  // A page width outside 40 to 256 falls back to kLastCol, one short of a full screen row, because
  // screen_put wraps as soon as the last column is filled.
  const int width = c.page_width >= 40 && c.page_width <= 256 ? c.page_width : kLastCol;
  const int limit = c.page_lines > 0 ? c.page_lines : 30000;
  // A flag left from earlier output would make the first full page show the abort prompt.
  c.key_pending = false;
  // Byte 1A hex is the Ctrl-Z end-of-file mark of DOS text files; it and what follows are not
  // shown.
  const size_t end_mark = text.find('\x1A');
  if (end_mark != std::string_view::npos) text = text.substr(0, end_mark);
  int since_prompt = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // One line: up to its line end, at most kMaxLine characters.
    size_t len = 0;
    while (pos + len < text.size() && text[pos + len] != '\n' && len < kMaxLine) ++len;
    std::string_view raw = text.substr(pos, len);
    pos += len;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string line;
    for (char ch : raw) {
      // Fills up to the next multiple of 8: a tab after 3 characters adds 5 spaces, after 8
      // characters it adds 8.
      if (ch == '\t') line.append(8 - line.size() % 8, ' ');
      else line += ch;
    }
    if (line.size() > size_t(width)) line.resize(size_t(width));
    // The check comes before a line is written, so a text of exactly `limit` lines ends without a
    // prompt. When the page is full, key_poll is not called and key_pending stays clear.
    if (since_prompt >= limit || key_poll(e)) {
      since_prompt = 0;
      if (page_prompt(e) == KEY_ESC) return false;
    }
    put_text(e, line);
    new_line(e);
    ++since_prompt;
  }
  return true;
}

// Returns true when the command has to stop. The first key only brings up the question; the second
// answers it, and only ESC sets quit_request.
bool abort_prompt(Engine& e) {
  if (os_end_signal(e.os)) return true;  // the command stops; the statement end ends the program
  if (!e.vm.esc_check || !key_waiting(e)) return false;
  read_key(e);
  new_line(e);
  put_prompt(e, "Press [ESC] to abort, any key else to continue");
  const uint16_t key = read_key(e);
  new_line(e);
  if (key == KEY_ESC) {
    e.vm.quit_request = true;
    return true;
  }
  return false;
}

}  // namespace zent
