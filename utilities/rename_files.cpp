// DBh: RENAME of the files a pattern matches, by a template, never replacing a file.
#include "utilities/file_commands.h"

#include <sys/stat.h>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/dos_names.h"
#include "platform/file_ops.h"
#include "platform/wildcard.h"
#include "utilities/file_patterns.h"

namespace zent {

namespace {

void refuse_rename(Engine& e, const std::string& from, const std::string& to) {
  set_message_arg(e, from, 1);
  set_message_arg(e, to, 2);
  set_error(e, kMsgCannotRenameFile);
}

// The host path the new name takes in the old file's directory; nothing when it cannot be
// made or a file of that name (in any letter case) exists already.
std::optional<std::string> new_host(Engine& e, const std::string& dos_name) {
  const auto host = dos_to_host(e.os, dos_name, NameUse::Create);
  if (!host) return std::nullopt;
  struct stat st;
  if (lstat(host->c_str(), &st) == 0) return std::nullopt;
  return host;
}

}  // namespace

void rename_files(Engine& e, std::string_view from, std::string_view to_template) {
  // The new name stays in the old file's directory: no drive, no directory.
  if (to_template.find_first_of("\\/:") != std::string_view::npos) return;
  const auto files = collect_files(e, from);
  if (!files) return;
  const std::string dir = split_pattern(from).dir;
  for (size_t i = 0; i < files->size(); ++i) {
    const FoundFile& f = (*files)[i];
    if (i > 0 && stop_between_files(e)) return;
    std::string to = dir + dos_apply_template(to_template, f.name);
    const auto host = new_host(e, to);
    if (host) to = dir + host->substr(host->find_last_of('/') + 1);  // as it will be stored
    put_text(e, "Renaming " + f.shown + " To " + to);
    new_line(e);
    if (!host || is_database_file(e, f.host) || is_database_file(e, *host) || !rename_file(f.host, *host))
      return refuse_rename(e, f.shown, to);
  }
}

}  // namespace zent
