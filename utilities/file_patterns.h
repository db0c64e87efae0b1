// What the file commands share: a DOS pattern split into its directory and name parts, the
// files it matches, the guard that keeps the open database's files out of reach, and the
// test for a pattern that matches every name.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

constexpr size_t kMaxPatternFiles = 500;  // this many matches or more: message 2077

// A pattern split where DOS splits it: the directory part as typed ("C:", "SUB\", "" for the
// current directory) and the name part after it.
struct PatternParts {
  std::string dir;
  std::string name;
};
PatternParts split_pattern(std::string_view pattern);

// One file a pattern matched: the name shown to the user (the pattern's directory part and
// the name as stored) and its host path.
struct FoundFile {
  std::string shown;
  std::string name;
  std::string host;
};

// The regular files a pattern matches, in the order found. None, or kMaxPatternFiles or
// more: nothing, with message 2077 naming the pattern pending.
std::optional<std::vector<FoundFile>> collect_files(Engine& e, std::string_view pattern);

// Whether a host path is one of the open database's three files: by identity (device and
// inode) for the files open now, by name for one not there yet. False without a database.
bool is_database_file(Engine& e, const std::string& host);

// Whether a name part (no directory) matches every file name: its base field takes any
// base ("*", "?*", eight "?") and its extension field any extension, or it has none.
bool matches_every_name(std::string_view name_part);

// The abort prompt between two files: true when the user asked to stop.
bool stop_between_files(Engine& e);

}  // namespace zent
