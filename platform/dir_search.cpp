// Find first / find next: a sorted snapshot of the matching directory entries.
#include "platform/dir_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos_names.h"
#include "platform/wildcard.h"

namespace zent {

namespace {

// Collects the entries that match a DOS pattern into a list and then hands them out one at a time.
// DirSearch::start drops the previous result, splits the pattern into directory and name, resolves
// the directory, filters its entries by name, kind and attribute mask, and sorts them.
// DirSearch::next only moves a position through that list, so later changes on disk do not show. A
// failed start leaves no entries and an errno value in the object.
char up(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

DirEntry entry_of(std::string name, const struct stat& st, uint8_t attr) {
  DirEntry e;
  e.name = std::move(name);
  e.size = S_ISDIR(st.st_mode) ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), 0xFFFFFFFFull));
  DosStamp s = dos_stamp_from_unix(st.st_mtime);
  e.date = s.date;
  e.time = s.time;
  e.attr = attr;
  // Read-only means that owner, group and others all lack the write bit.
  if ((st.st_mode & 0222) == 0) e.attr |= attr::ReadOnly;
  return e;
}

// The volume label: the root directory's name, as a DOS label could hold it.
std::string label_of(const std::string& root) {
  std::string base = root.substr(root.find_last_of('/') + 1);
  std::string out;
  for (char c : base) {
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes outside printable ASCII and characters special to DOS are dropped, not replaced:
    // "my.disk" becomes "MYDISK".
    if (u < 0x20 || u > 0x7E || std::strchr("*?/\\|.,;:+=[]<>\"", c)) continue;
    out += up(c);
    if (out.size() == 11) break;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool name_order(const DirEntry& a, const DirEntry& b) {
  size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    char x = up(a.name[i]), y = up(b.name[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  // Names that differ only in case are ordered by their bytes, "README" before "readme", so the
  // order never depends on readdir.
  return a.name < b.name;
}

}  // namespace

bool DirSearch::start(const Os& os, std::string_view pattern, uint8_t attr_mask) {
  found_.clear();
  pos_ = 0;
  error_ = 0;

  // The volume bit overrides the other bits, and of the pattern only the drive letter counts.
  if (attr_mask & attr::Volume) {
    const Drive* drive = os_drive(os, dos_name_drive(os, pattern));
    if (!drive) {
      error_ = ENODEV;
      return false;
    }
    std::string label = label_of(drive->root);
    struct stat st;
    if (label.empty() || stat(drive->root.c_str(), &st) != 0) {
      error_ = ENOENT;
      return false;
    }
    DirEntry e = entry_of(label, st, attr::Volume);
    // Removes the read-only bit that entry_of may have added.
    e.attr = attr::Volume;
    found_.push_back(std::move(e));
    return true;
  }

  std::string_view dir_part, name_part = pattern;
  size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string_view::npos) {
    // The separator stays with the directory part: "\*.DAT" must give "\", the root, as an empty
    // part would mean the current directory.
    dir_part = pattern.substr(0, cut + 1);
    name_part = pattern.substr(cut + 1);
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    dir_part = pattern.substr(0, 2);
    name_part = pattern.substr(2);
  }
  auto where = dos_resolve(os, dir_part, NameUse::Existing);
  if (!where) {
    error_ = errno;
    return false;
  }
  // The pointer cannot be null, as dos_resolve fails for a drive that is not mapped.
  const std::string& root = os_drive(os, where->drive)->root;
  std::string dir = host_path(os, *where);
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    error_ = errno;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error_ = ENOTDIR;
    return false;
  }

  // "." and ".." below the root, first as DOS gives them.
  if ((attr_mask & attr::Directory) && !where->comps.empty()) {
    if (dos_match(name_part, ".")) found_.push_back(entry_of(".", st, attr::Directory));
    struct stat parent;
    if (dos_match(name_part, "..") && stat(join(dir, "..").c_str(), &parent) == 0)
      found_.push_back(entry_of("..", parent, attr::Directory));
  }
  // Entries before this index are "." and ".."; the sort below starts after them.
  size_t dots = found_.size();

  DIR* d = opendir(dir.c_str());
  if (!d) {
    error_ = errno;
    found_.clear();
    return false;
  }
  while (dirent* de = readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == ".." || !dos_match(name_part, name)) continue;
    std::string full = join(dir, name);
    struct stat es;
    if (lstat(full.c_str(), &es) != 0) continue;
    // A link is judged by its target, whose type, size and date replace its own; a dangling one or
    // one leading off the drive is skipped.
    if (S_ISLNK(es.st_mode) && (stat(full.c_str(), &es) != 0 || !stays_inside(root, full))) continue;
    uint8_t a;
    if (S_ISDIR(es.st_mode))
      a = attr::Directory;
    else if (S_ISREG(es.st_mode))
      a = attr::Archive;
    else
      continue;
    if (name[0] == '.') a |= attr::Hidden;
    // Every special bit of the entry must be in the mask: a directory ".X" has 0x12, so mask 0x10
    // leaves 0x02 and skips it. Archive is not tested, so plain files pass any mask.
    if ((a & (attr::Hidden | attr::System | attr::Directory)) & ~attr_mask) continue;
    found_.push_back(entry_of(std::move(name), es, a));
  }
  closedir(d);
  std::sort(found_.begin() + long(dots), found_.end(), name_order);
  if (found_.empty()) {
    error_ = ENOENT;
    return false;
  }
  return true;
}

std::optional<DirEntry> DirSearch::next() {
  if (pos_ >= found_.size()) return std::nullopt;
  return found_[pos_++];
}

}  // namespace zent
