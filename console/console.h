// Screen, keyboard and output channels. Minimal seam until the console lands:
// text goes to stdout, keys come from the key script.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zent {

struct Engine;

struct Console {
  std::string keys;   // remaining key script
  size_t key_pos = 0;
};

constexpr uint16_t KEY_ESC = 0x011B;
constexpr uint16_t KEY_ENTER = 0x1C0D;

void put_text(Engine& e, std::string_view text);
void new_line(Engine& e);
bool key_waiting(Engine& e);
uint16_t read_key(Engine& e);
// Prompts go to the screen alone.
void put_prompt(Engine& e, std::string_view text);
// At every end of the program: final screen dump, terminal restored.
void console_end(Engine& e);

}  // namespace zent
