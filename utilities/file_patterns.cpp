// Patterns, the files they match, and the guard around the open database's files.
#include "utilities/file_patterns.h"

#include <sys/stat.h>

#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/dir_search.h"
#include "platform/dos_names.h"

namespace zent {

namespace {

// Turns a DOS pattern into the list of files it matches and guards the open database.
// `collect_files` gathers the whole list before a caller touches the first file,
// `matches_every_name` tells when a pattern takes in everything, and `is_database_file` recognises
// the three files of the open database.
constexpr const char* kDatabaseSuffix[3] = {"1.QDX", "2.QDX", "3.QDX"};

std::string join_host(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A field that matches every value of a field `width` characters wide: '?' for each place
// up to a '*', or for every place.
bool field_takes_all(std::string_view field, size_t width) {
  size_t k = 0;
  while (k < field.size() && field[k] == '?') ++k;
  if (k < field.size()) return field[k] == '*';
  return k >= width;
}

void refuse_pattern(Engine& e, int number, std::string_view pattern) {
  set_message_arg(e, pattern, 1);
  set_error(e, number);
}

}  // namespace

PatternParts split_pattern(std::string_view pattern) {
  const size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string_view::npos)
    return {std::string(pattern.substr(0, cut + 1)), std::string(pattern.substr(cut + 1))};
  if (pattern.size() >= 2 && pattern[1] == ':') return {std::string(pattern.substr(0, 2)), std::string(pattern.substr(2))};
  return {"", std::string(pattern)};
}

std::optional<std::vector<FoundFile>> collect_files(Engine& e, std::string_view pattern) {
  const PatternParts parts = split_pattern(pattern);
  DirSearch search;
  const auto dir = dos_to_host(e.os, parts.dir, NameUse::Existing);
  if (!dir || !search.start(e.os, pattern, 0)) {
    refuse_pattern(e, 2077, pattern);
    return std::nullopt;
  }
  std::vector<FoundFile> out;
  while (auto entry = search.next()) {
    // At most kMaxPatternFiles - 1 files are accepted. One more refuses the whole pattern rather
    // than handing back part of the list.
    if (out.size() + 1 >= kMaxPatternFiles) {
      refuse_pattern(e, 2077, pattern);
      return std::nullopt;
    }
    out.push_back(FoundFile{parts.dir + entry->name, entry->name, join_host(*dir, entry->name)});
  }
  if (out.empty()) {
    refuse_pattern(e, 2077, pattern);
    return std::nullopt;
  }
  return out;
}

bool is_database_file(Engine& e, const std::string& host) {
  const Storage& s = e.storage;
  if (!s.open) return false;
  struct stat target;
  const bool exists = stat(host.c_str(), &target) == 0;
  for (int f = 0; f < 3; ++f) {
    const File& file = s.files[size_t(f)];
    struct stat open_file;
    // Device and inode together identify a file, so the database is recognised even when reached
    // by another path or a link.
    if (exists && file.is_open() && fstat(file.fd(), &open_file) == 0 && open_file.st_dev == target.st_dev &&
        open_file.st_ino == target.st_ino)
      return true;
    // The comparison by name also covers a target that does not exist yet or a database file that
    // is not open.
    const auto named = dos_to_host(e.os, s.path + kDatabaseSuffix[f], NameUse::Create);
    if (named && *named == host) return true;
  }
  return false;
}

bool matches_every_name(std::string_view name_part) {
  const size_t dot = name_part.rfind('.');
  // Without an extension the 8-place name field alone decides. With one, both fields must take
  // everything: *.* does, *.DAT does not.
  if (dot == std::string_view::npos || dot == 0) return field_takes_all(name_part.substr(0, 8), 8);
  return field_takes_all(name_part.substr(0, dot), 8) && field_takes_all(name_part.substr(dot + 1), 3);
}

bool stop_between_files(Engine& e) { return abort_prompt(e); }

}  // namespace zent
