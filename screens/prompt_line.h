// The prompt line of the data-entry screens (screen line 0): the screen's standing prompt, the
// messages shown over it for a moment, and the waits for a key from a set. Also the clipped
// cell writes every screen of this folder draws with.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zent {

struct Engine;

// Writes text at (row, col) in one attribute straight into the screen cells, clipped to the
// 25 x 80 screen (nothing outside it is touched; a negative column drops the text's head).
// The cursor and the channels are not moved.
void put_cells(Engine& e, int row, int col, std::string_view text, uint8_t attr);
// Fills `count` cells from (row, col) with blanks in `attr`, clipped likewise.
void blank_cells(Engine& e, int row, int col, int count, uint8_t attr);
// The attribute with foreground and background exchanged (the blink bit kept).
uint8_t reversed_attr(uint8_t attr);

struct PromptLine {
  int row = 0;
  int col = 0;          // where the standing prompt's text starts
  uint8_t attr = 0x07;  // the standing prompt's colours
  std::string text;     // the standing prompt ("" leaves the line blank)
};

// Sets the standing prompt and draws it over the whole line.
void prompt_set(Engine& e, PromptLine& p, std::string_view text);
// Draws the standing prompt again (after a message).
void prompt_restore(Engine& e, const PromptLine& p);
// A message over the whole line (the standing prompt stays for prompt_restore), cut to the
// screen width; a bell first when `bell`.
void prompt_message(Engine& e, const PromptLine& p, std::string_view text, bool bell = false);
// The text of numbered message n (with its arguments as set) as prompt_message shows it:
// "Error : (n)" when there is no message file or no text for n.
std::string numbered_message_text(Engine& e, int n);
// Shows `text` on the prompt line and reads keys until one of `keys` comes (an empty set:
// any key); the others are ignored. The standing prompt is drawn again; the key is returned.
uint16_t prompt_wait(Engine& e, const PromptLine& p, std::string_view text,
                     std::initializer_list<uint16_t> keys = {});
// prompt_wait for [ENTER] or [ESC]: true for [ENTER].
bool prompt_enter_or_esc(Engine& e, const PromptLine& p, std::string_view text);

// While it lives, the commands' own "-ERROR- " texts raised by the layers below go onto
// line 0 of the screen (with a bell) instead of the output channels; the previous hook is
// put back at its end.
class PromptErrors {
 public:
  explicit PromptErrors(Engine& e);
  ~PromptErrors();
  PromptErrors(const PromptErrors&) = delete;
  PromptErrors& operator=(const PromptErrors&) = delete;

 private:
  Engine& e_;
  void (*saved_)(Engine&, std::string_view);
};

}  // namespace zent
