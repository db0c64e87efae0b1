#include "console/console.h"

#include <cstdio>

#include "startup/engine.h"
#include "startup/errors.h"

namespace zent {

void put_text(Engine& e, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void new_line(Engine& e) { std::fputc('\n', stdout); }
void put_prompt(Engine& e, std::string_view text) { put_text(e, text); }
bool key_waiting(Engine& e) { return e.console.key_pos < e.console.keys.size(); }
uint16_t read_key(Engine& e) {
  if (!key_waiting(e)) orderly_end(e, 4);
  return uint8_t(e.console.keys[e.console.key_pos++]);
}
void console_end(Engine& e) { std::fflush(stdout); }

}  // namespace zent
