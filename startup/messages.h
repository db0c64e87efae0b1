// Numbered messages: the message file, composition and display.
#pragma once
#include <string_view>

namespace zent {

struct Engine;

struct Messages {};

// Displays message `number` now (fatal: the fatal form without a message file).
void show_message(Engine& e, int number, bool fatal);

}  // namespace zent
