/*
 * Keeps an error number pending, where a later one replaces it, or shows one at once;
 * fatal_error(e, 5) shows number 30005 and then calls program_exit.
 */
#include "startup/messages.h"

#include <string>

#include "console/console.h"
#include "startup/engine.h"
#include "startup/errors.h"

namespace zent {

void set_error(Engine& e, int number) { e.vm.pending_error = number; }

void show_message(Engine& e, int number, bool fatal) {
  put_text(e, std::string(fatal ? "FATAL ERROR : " : "Error : ") + "(" + std::to_string(number) + ")");
  new_line(e);
}

void fatal_error(Engine& e, int n) {
  show_message(e, 30000 + n, true);
  program_exit(e, 1);
}

}  // namespace zent
