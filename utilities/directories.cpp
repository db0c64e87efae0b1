// 9Bh: the current directory and drive, shown or changed.
#include "utilities/directories.h"

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "platform/os.h"

namespace zent {

// Prints or changes the current drive and directory kept in the engine's `os` state; the two
// changing functions turn a refusal into an error message.
void show_directory(Engine& e) {
  put_text(e, std::string(1, os_current_drive(e.os)) + ":" + os_current_dir(e.os));
  new_line(e);
}

void change_directory(Engine& e, std::string_view dir) {
  if (dir.empty() || !os_change_dir(e.os, dir)) set_error(e, kMsgCannotChangeDirectory);
}

void show_drive(Engine& e) {
  put_text(e, std::string(1, os_current_drive(e.os)) + ":");
  new_line(e);
}

void select_drive(Engine& e, std::string_view t) {
  // Exactly two characters with an upper-case letter: "B:" goes on to `os_set_drive`, while "b:"
  // or "B" is refused here.
  const bool letter = t.size() == 2 && t[0] >= 'A' && t[0] <= 'Z' && t[1] == ':';
  if (!letter || !os_set_drive(e.os, t[0])) set_error(e, kMsgInvalidDrive);
}

}  // namespace zent
