// 9Eh: copying the files a pattern matches to a name, a template or a directory.
#include "utilities/file_commands.h"

#include <sys/stat.h>

#include <array>
#include <string>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/dos_names.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/wildcard.h"
#include "utilities/file_patterns.h"

namespace zent {

namespace {

constexpr size_t kCopyBlock = 4096;

void refuse(Engine& e, int number, const std::string& name) {
  set_message_arg(e, name, 1);
  set_error(e, number);
}

bool is_directory(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the copies go: a directory that takes each source's name, or a name whose
// wildcards take the source name's characters.
struct Destination {
  std::string dir;       // as typed, ready for a name to follow
  std::string name;      // the template; empty: the source's name
};

Destination destination_of(Engine& e, std::optional<std::string_view> to) {
  if (!to || to->empty()) return {};
  const std::string text(*to);
  const auto host = dos_to_host(e.os, text, NameUse::Existing);
  if (host && is_directory(*host)) {
    const char last = text.back();
    return {last == '\\' || last == '/' || last == ':' ? text : text + "\\", ""};
  }
  const PatternParts parts = split_pattern(text);
  return {parts.dir, parts.name};
}

enum class Copied { Whole, Stopped, Failed };

// Copies the bytes in blocks; a key brings the abort prompt between blocks.
Copied copy_bytes(Engine& e, File& from, File& to, const std::string& shown_from) {
  std::array<uint8_t, kCopyBlock> block;
  for (;;) {
    const int64_t n = from.read(block.data(), block.size());
    if (n < 0) {
      refuse(e, kMsgCannotOpenFile, shown_from);
      return Copied::Failed;
    }
    if (n == 0) return Copied::Whole;
    if (!to.write(block.data(), size_t(n))) fatal_error(e, kFatalCannotWrite);
    if (abort_prompt(e)) return Copied::Stopped;
  }
}

// One file; false when the command ends here.
bool copy_one(Engine& e, const FoundFile& source, const std::string& shown_to) {
  const auto to_host = dos_to_host(e.os, shown_to, NameUse::Create);
  if (to_host && (same_file(source.host, *to_host) || is_database_file(e, *to_host))) {
    set_error(e, kMsgCannotCopy);
    return false;
  }
  put_text(e, "Copying : " + source.shown + " To " + shown_to);
  new_line(e);
  File from;
  if (!from.open(source.host, Access::ReadOnly, Share::DenyNone)) {
    refuse(e, kMsgCannotOpenFile, source.shown);
    return false;
  }
  // Only a regular file (or a new name) is written: never a device, pipe or directory.
  struct stat st;
  File to;
  if (!to_host || (stat(to_host->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) || !to.create(*to_host)) {
    refuse(e, kMsgCannotCreateNamedFile, shown_to);
    return false;
  }
  const Copied done = copy_bytes(e, from, to, source.shown);
  if (!to.close()) fatal_error(e, kFatalCannotWrite);
  if (done != Copied::Whole) return false;
  copy_file_time(source.host, *to_host);
  return true;
}

}  // namespace

void copy_files(Engine& e, std::string_view source, std::optional<std::string_view> destination) {
  const auto files = collect_files(e, source);
  if (!files) return;
  const Destination to = destination_of(e, destination);
  for (size_t i = 0; i < files->size(); ++i) {
    const FoundFile& f = (*files)[i];
    if (i > 0 && stop_between_files(e)) return;
    const std::string name = to.name.empty() ? f.name : dos_apply_template(to.name, f.name);
    if (!copy_one(e, f, to.dir + name)) return;
  }
}

}  // namespace zent
