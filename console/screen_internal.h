// Screen operations shared inside the console (not for other subsystems).
#pragma once
#include <cstdint>

namespace zent {

struct Console;

uint8_t* cell(Console& c, int row, int col);
const uint8_t* cell(const Console& c, int row, int col);
void fill_rows(Console& c, int from, int to, uint8_t attr);
// Stores a character in the current attribute at the cursor and moves on (wrapping).
void screen_put(Console& c, uint8_t ch);
void screen_line_feed(Console& c);
void screen_new_line(Console& c);
void screen_set_cursor(Console& c, int row, int col);

// Refreshes the terminal when one is in use (no-op headless). `force` skips the rate limit.
void console_refresh(Console& c, bool force);

}  // namespace zent
