// AFh: deleting the files a pattern matches.
#include "utilities/file_commands.h"

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/file_ops.h"
#include "utilities/file_patterns.h"

namespace zent {

namespace {

// Asked before a pattern that erases every file of a directory; true to go on.
bool confirm_erase_all(Engine& e) {
  for (;;) {
    put_prompt(e, "Press [ENTER] to erase all files, Press [ESC] to stop the command");
    const uint16_t key = read_key(e);
    {
      ScreenOnly only(e);
      new_line(e);
    }
    if (key == KEY_ENTER) return true;
    if (key == KEY_ESC) return false;
  }
}

}  // namespace

void delete_files(Engine& e, std::string_view pattern) {
  const auto files = collect_files(e, pattern);
  if (!files) return;
  if (matches_every_name(split_pattern(pattern).name) && !confirm_erase_all(e)) return;
  for (size_t i = 0; i < files->size(); ++i) {
    const FoundFile& f = (*files)[i];
    if (i > 0 && stop_between_files(e)) return;
    put_text(e, "Deleting file " + f.shown);
    new_line(e);
    if (is_database_file(e, f.host) || !delete_file(f.host)) {
      set_message_arg(e, f.shown, 1);
      set_error(e, kMsgCannotDeleteFile);
      return;
    }
  }
}

}  // namespace zent
