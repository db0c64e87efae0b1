#include "screens/prompt_line.h"

#include <algorithm>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"
#include "messages/messages.h"

namespace zent {

void put_cells(Engine& e, int row, int col, std::string_view text, uint8_t attr) {
  Console& c = e.console;
  if (row < 0 || row > kLastRow) return;
  for (size_t i = 0; i < text.size(); ++i) {
    // Computed in 64 bits so that an extreme column cannot overflow before it is clipped.
    const int64_t x = int64_t(col) + int64_t(i);
    if (x < 0) continue;
    if (x > kLastCol) break;
    // Each cell is two bytes, character then attribute: row 1, column 2 starts at (80 + 2) * 2 =
    // 164.
    uint8_t* p = c.cells.data() + (size_t(row) * kScreenCols + size_t(x)) * 2;
    p[0] = uint8_t(text[i]);
    p[1] = attr;
  }
  c.dirty = true;
}

void blank_cells(Engine& e, int row, int col, int count, uint8_t attr) {
  if (count <= 0) return;
  const int64_t from = std::max<int64_t>(col, 0);
  const int64_t to = std::min<int64_t>(int64_t(col) + count, kScreenCols);
  if (to <= from) return;
  put_cells(e, row, int(from), std::string(size_t(to - from), ' '), attr);
}

uint8_t reversed_attr(uint8_t attr) {
  // Only the three colour bits of each side are exchanged; the bright bit stays with the
  // foreground, so 0x1E becomes 0x69.
  return uint8_t((attr & 0x80) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07) | (attr & 0x08));
}

void prompt_set(Engine& e, PromptLine& p, std::string_view text) {
  p.text = std::string(text);
  prompt_restore(e, p);
}

void prompt_restore(Engine& e, const PromptLine& p) {
  blank_cells(e, p.row, 0, kScreenCols, p.attr);
  put_cells(e, p.row, p.col, p.text, p.attr);
}

void prompt_message(Engine& e, const PromptLine& p, std::string_view text, bool bell) {
  if (bell) beep(e);
  blank_cells(e, p.row, 0, kScreenCols, p.attr);
  put_cells(e, p.row, 0, text.substr(0, kScreenCols), p.attr);
}

std::string numbered_message_text(Engine& e, int n) {
  const MessageText m = message_text(e, n);
  if (!m.text.empty()) return m.text;
  return "Error : (" + std::to_string(n) + ")";
}

uint16_t prompt_wait(Engine& e, const PromptLine& p, std::string_view text, std::initializer_list<uint16_t> keys) {
  prompt_message(e, p, text);
  // The cursor waits just behind the text, or in the last column when the text fills the line.
  set_cursor(e, p.row, int(std::min<size_t>(text.size(), kLastCol)));
  uint16_t k = 0;
  for (;;) {
    k = read_key(e);
    if (keys.size() == 0 || std::find(keys.begin(), keys.end(), k) != keys.end()) break;
  }
  prompt_restore(e, p);
  return k;
}

bool prompt_enter_or_esc(Engine& e, const PromptLine& p, std::string_view text) {
  return prompt_wait(e, p, text, {KEY_ENTER, KEY_ESC}) == KEY_ENTER;
}

namespace {

void error_on_line_zero(Engine& e, std::string_view text) {
  beep(e);
  const std::string line = "-ERROR- " + std::string(text);
  blank_cells(e, 0, 0, kScreenCols, e.console.attr);
  put_cells(e, 0, 0, std::string_view(line).substr(0, kScreenCols), e.console.attr);
}

}  // namespace

// The old hook is saved before the body replaces it. Nested objects must end in reverse order for
// the right hook to come back.
PromptErrors::PromptErrors(Engine& e) : e_(e), saved_(e.messages.screen_message_line) {
  e.messages.screen_message_line = error_on_line_zero;
}

PromptErrors::~PromptErrors() { e_.messages.screen_message_line = saved_; }

}  // namespace zent
