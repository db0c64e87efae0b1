// DOS names -> host paths: drive letters, separators, "." and "..", case-insensitive lookup.
#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zent {

namespace {

// Turns a DOS name into a path below the root of a mapped drive. dos_resolve first works on the
// text alone: it picks the drive, starts from its current directory or root and applies the dots.
// It then walks the disk from the root, taking the stored spelling of each component found, and
// has realpath confirm that the place lies inside the root. Failures come back as an empty result
// with the cause in errno. host_path joins the components to the root again.
bool inside(const std::string& root, const std::string& real) {
  if (root == "/") return true;
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          real[root.size()] == '/');
}

// ASCII only: host names may be UTF-8, whose bytes must not change with the locale.
char up(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

std::string join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && ascii_letter(name[0]);
}

// The entry `name` of host directory `dir` as stored: the exact name when it exists, else the first
// (in byte order) whose letters match regardless of case.
std::optional<std::string> find_entry(const std::string& dir, std::string_view name) {
  struct stat st;
  // lstat does not follow links, so a dangling link still counts as an existing entry.
  if (lstat(join(dir, name).c_str(), &st) == 0) return std::string(name);
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // Keeping the lowest name makes the choice independent of the order in which readdir lists the
    // entries.
    if (same_letters(n, name) && (!best || n < *best)) best = std::string(n);
  }
  closedir(d);
  return best;
}

// Looks a component up; "NAME." may also stand for "NAME".
std::optional<std::string> find_component(const std::string& dir, std::string_view name) {
  if (auto hit = find_entry(dir, name)) return hit;
  size_t end = name.find_last_not_of('.');
  // "DATA." is tried again as "DATA"; a name of dots alone has nothing left to look up.
  if (end != std::string_view::npos && end + 1 < name.size()) return find_entry(dir, name.substr(0, end + 1));
  return std::nullopt;
}

// Separators need no test here, because the name was already split at them.
bool creatable(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || std::strchr("*?\"<>|:", c)) return false;
  }
  return true;
}

std::optional<DosPath> fail(int err) {
  errno = err;
  return std::nullopt;
}

}  // namespace

bool stays_inside(const std::string& root, const std::string& p) {
  char* real = realpath(p.c_str(), nullptr);
  // realpath fails for a path that does not exist, so such a path counts as outside. The root is
  // compared as it stands and must itself be absolute and free of links.
  if (!real) return false;
  bool ok = inside(root, real);
  std::free(real);
  return ok;
}

char dos_name_drive(const Os& os, std::string_view dos_name) {
  return has_drive(dos_name) ? char(up(dos_name[0])) : os.current_drive;
}

std::optional<DosPath> dos_resolve(const Os& os, std::string_view name, NameUse use) {
  // A zero byte would end the host path early in the system calls, which would then see another
  // name than the one checked.
  if (name.find('\0') != std::string_view::npos) return fail(EINVAL);
  DosPath out;
  out.drive = dos_name_drive(os, name);
  if (has_drive(name)) name.remove_prefix(2);
  const Drive* drive = os_drive(os, out.drive);
  if (!drive) return fail(ENODEV);
  // The drive prefix is gone by now, so any colon left is malformed, as in "C:A:B" or "1:X".
  if (name.find(':') != std::string_view::npos) return fail(EINVAL);

  // Lexical pass: the components below the root, "." and ".." applied.
  std::vector<std::string_view> parts;
  // parts holds views into these copies and into name, so base must stay unchanged while parts is
  // in use.
  std::vector<std::string> base;
  if (name.empty() || !is_separator(name[0])) base = drive->cwd;
  for (const auto& c : base) parts.push_back(c);
  size_t i = 0;
  while (i < name.size()) {
    size_t j = i;
    while (j < name.size() && !is_separator(name[j])) ++j;
    std::string_view part = name.substr(i, j - i);
    i = j + 1;
    // Doubled or trailing separators give empty parts, which are ignored.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // With current directory SUB, "..\.." removes SUB first and then fails, as nothing is left
      // to remove.
      if (parts.empty()) return fail(EINVAL);
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }

  // Walk the disk.
  std::string here = drive->root;
  for (size_t k = 0; k < parts.size(); ++k) {
    bool last = k + 1 == parts.size();
    auto found = find_component(here, parts[k]);
    if (found) {
      here = join(here, *found);
      out.comps.push_back(std::move(*found));
      // Middle components must be directories, with links followed; the last may be of any kind.
      if (!last) {
        struct stat st;
        if (stat(here.c_str(), &st) != 0) return fail(errno);
        if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
      }
      continue;
    }
    // Create allows just one new component, the last; missing directories on the way are an error.
    if (!last || use != NameUse::Create) return fail(ENOENT);
    std::string_view fresh = parts[k];
    size_t end = fresh.find_last_not_of('.');
    // Trailing dots are dropped, so "NEW." creates "NEW", while "..." leaves no name at all.
    if (end == std::string_view::npos) return fail(EINVAL);
    fresh = fresh.substr(0, end + 1);
    if (!creatable(fresh)) return fail(EINVAL);
    // The new entry does not exist yet, so realpath can only check its parent directory, which
    // here still names.
    if (!stays_inside(drive->root, here)) return fail(EACCES);
    std::string upper;
    for (char c : fresh) upper += char(up(c));
    out.comps.push_back(std::move(upper));
    return out;
  }
  // Everything exists: the real location must be on the drive (a dangling link is not).
  if (!stays_inside(drive->root, here)) return fail(EACCES);
  return out;
}

std::string host_path(const Os& os, const DosPath& path) {
  const Drive* drive = os_drive(os, path.drive);
  std::string out = drive ? drive->root : std::string();
  // The components are joined without any check, so the path should be one that dos_resolve gave.
  for (const auto& c : path.comps) out = join(out, c);
  return out;
}

std::optional<std::string> dos_to_host(const Os& os, std::string_view dos_name, NameUse use) {
  auto path = dos_resolve(os, dos_name, use);
  if (!path) return std::nullopt;
  return host_path(os, *path);
}

}  // namespace zent
