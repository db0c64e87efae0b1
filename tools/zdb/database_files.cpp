/*
 * Turns a path given by the user into the three files of a database and loads them into memory.
 * Finding and reading are separate steps, joined by load_database_files, so that a caller can take
 * locks on the paths found before any bytes are read. A missing file is left as an empty path by
 * the first step, and the second step skips it.
 */
#include "tools/zdb/database_files.h"

#include "platform/read_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zent::zdb {

namespace {

// Folds the letters of `s` alone, so `tail` must be given in lower case: "Shop1.QDX" ends with
// "1.qdx", but no string ends with "1.QDX".
bool ends_with_ci(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    // The cast matters for names with bytes above 127, since tolower is undefined for negative
    // values other than EOF.
    const char a = char(std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])));
    if (a != tail[i]) return false;
  }
  return true;
}

bool equal_ci(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool is_regular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name in `dir` equal to `want` ignoring case: the exact name first, else the first
// match in byte order. Empty when none.
std::string find_ci(const std::string& dir, const std::string& want) {
  if (is_regular(dir + "/" + want)) return want;
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::vector<std::string> matches;
  while (const dirent* ent = readdir(d))
    if (equal_ci(ent->d_name, want)) matches.push_back(ent->d_name);
  closedir(d);
  // readdir promises no order; sorting makes the choice the same on every run. Capitals sort
  // first, so "DB1.QDX" is tried before "Db1.qdx". A match that is a directory is passed over.
  std::sort(matches.begin(), matches.end());
  for (const auto& m : matches)
    if (is_regular(dir + "/" + m)) return m;
  return {};
}

bool read_whole(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  std::string reason;
  if (read_regular_file(path, out, reason, size_t(UINT32_MAX))) return true;
  error = path + ": " + reason;
  return false;
}

}  // namespace

bool find_database_files(const std::string& arg, DatabaseFiles& out, std::string& error) {
  // A path ending in 1.qdx, 2.qdx or 3.qdx that names a file (in any case) is that file of
  // the database; any other path is the stem.
  std::string stem = arg;
  const size_t arg_slash = arg.find_last_of('/');
  const std::string arg_dir =
      arg_slash == std::string::npos ? "." : (arg_slash == 0 ? "/" : arg.substr(0, arg_slash));
  const std::string arg_base = arg_slash == std::string::npos ? arg : arg.substr(arg_slash + 1);
  // The three tails are 5 characters long. "data/Shop2.QDX" becomes the stem "data/Shop" if that
  // file exists; otherwise the whole path stays the stem. The length test keeps a bare "1.qdx"
  // from leaving an empty stem.
  for (const char* tail : {"1.qdx", "2.qdx", "3.qdx"})
    if (ends_with_ci(arg_base, tail) && arg_base.size() > 5 && !find_ci(arg_dir, arg_base).empty())
      stem = arg.substr(0, arg.size() - 5);
  const size_t slash = stem.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : stem.substr(0, slash));
  const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
  // Reached by an empty argument or by a path that ends in a slash.
  if (base.empty()) {
    error = "no database named by \"" + arg + "\": give the path of the database without 1.qdx";
    return false;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = arg + ": no directory " + dir + " for the database";
    return false;
  }
  // Clears whatever an earlier call left in `out`; the failures above return before this and leave
  // it untouched.
  out = DatabaseFiles{};
  out.stem = stem;
  for (int f = 0; f < 3; ++f) {
    const std::string name = find_ci(dir, base + char('1' + f) + ".qdx");
    if (name.empty()) continue;
    // For the root directory the prefix is empty, which gives "/name" and not "//name".
    out.paths[size_t(f)] = (dir == "/" ? "" : dir) + "/" + name;
  }
  if (out.paths[0].empty()) {
    error = arg + ": there is no file " + base + "1.qdx (in any letter case) in " + dir;
    return false;
  }
  return true;
}

bool read_database_files(DatabaseFiles& files, std::string& error) {
  for (size_t f = 0; f < 3; ++f) {
    if (files.paths[f].empty()) continue;
    if (!read_whole(files.paths[f], files.bytes[f], error)) return false;
    // Set after the read succeeds, so `present` means that the bytes are loaded, not merely that a
    // path was found.
    files.present[f] = true;
  }
  return true;
}

bool load_database_files(const std::string& arg, DatabaseFiles& out, std::string& error) {
  return find_database_files(arg, out, error) && read_database_files(out, error);
}

}  // namespace zent::zdb
