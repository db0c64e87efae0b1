// The drive map, the current drive and the current directories.
#include "platform/os.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos_names.h"

namespace zent {

namespace {

// Keeps the table that maps drive letters to host directories, together with each drive's current
// directory as a list of components. os_init fills it with canonical roots, and the other calls
// find their slot through drive_index, where 0 means the current drive. Host paths are built from
// root and components on demand, so changing directory only replaces the list.
int drive_index(const Os& os, char letter) {
  if (letter == 0) letter = os.current_drive;
  unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(letter)));
  if (c < 'A' || c > 'Z') return -1;
  return c - 'A';
}

std::optional<std::string> canonical_dir(const std::string& dir) {
  char* real = realpath(dir.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out = real;
  std::free(real);
  struct stat st;
  if (stat(out.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    // stat succeeded, so errno is set by hand for the caller's message.
    errno = ENOTDIR;
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string os_init(Os& os, const std::vector<std::pair<char, std::string>>& drives) {
  for (auto& d : os.drives) d.reset();
  os.current_drive = 'C';
  os.fixed_clock_ms.reset();
  os.break_pending = false;

  std::string problem;
  // Only the first problem is kept; later entries are still processed, so good drives get mapped.
  auto note = [&](std::string text) {
    if (problem.empty()) problem = std::move(text);
  };

  std::vector<std::pair<char, std::string>> wanted = drives;
  if (wanted.empty()) {
    char* here = getcwd(nullptr, 0);
    if (here) {
      wanted.emplace_back('C', here);
      std::free(here);
    } else {
      note(std::string("cannot read the working directory: ") + std::strerror(errno));
    }
  }
  for (const auto& [letter, dir] : wanted) {
    // A letter of 0 would otherwise mean the current drive; '?' makes it fail as a bad letter.
    int i = drive_index(os, letter == 0 ? '?' : letter);
    if (i < 0) {
      note(std::string("bad drive letter '") + letter + "'");
      continue;
    }
    auto root = canonical_dir(dir);
    if (!root) {
      note(std::string("drive ") + char('A' + i) + ": cannot use " + dir + ": " + std::strerror(errno));
      continue;
    }
    os.drives[i] = Drive{*root, {}};
  }
  // Without C: the lowest mapped letter becomes current: with E: and D: mapped, it is D:. With no
  // drives at all it stays C:, unmapped.
  if (!os.drives['C' - 'A']) {
    for (int i = 0; i < 26; ++i) {
      if (os.drives[i]) {
        os.current_drive = char('A' + i);
        break;
      }
    }
  }

  const char* fake = std::getenv("ZENT_FAKE_TIME");
  if (fake && *fake && !os_fix_clock(os, std::string_view(fake)))
    note(std::string("ZENT_FAKE_TIME must be \"YYYY-MM-DD HH:MM:SS\" (1980-2099), not \"") + fake + "\"");
  return problem;
}

const Drive* os_drive(const Os& os, char letter) {
  int i = drive_index(os, letter);
  if (i < 0 || !os.drives[i]) return nullptr;
  return &*os.drives[i];
}

bool os_drive_mapped(const Os& os, char letter) { return os_drive(os, letter) != nullptr; }

char os_current_drive(const Os& os) { return os.current_drive; }

bool os_set_drive(Os& os, char letter) {
  // 0 is refused here, although os_drive would accept it as the current drive.
  if (letter == 0 || !os_drive(os, letter)) return false;
  os.current_drive = char(std::toupper(static_cast<unsigned char>(letter)));
  return true;
}

std::string os_current_dir(const Os& os, char letter) {
  const Drive* d = os_drive(os, letter);
  if (!d) return "";
  if (d->cwd.empty()) return "\\";
  std::string out;
  // Components SUB and DIR give \SUB\DIR; the root has none and was answered above.
  for (const auto& c : d->cwd) out += "\\" + c;
  return out;
}

std::string os_current_host_dir(const Os& os, char letter) {
  int i = drive_index(os, letter);
  if (i < 0 || !os.drives[i]) return "";
  return host_path(os, DosPath{char('A' + i), os.drives[i]->cwd});
}

OsResult os_change_dir(Os& os, std::string_view dos_path) {
  auto path = dos_resolve(os, dos_path, NameUse::Existing);
  if (!path) return {errno};
  struct stat st;
  if (stat(host_path(os, *path).c_str(), &st) != 0) return {errno};
  if (!S_ISDIR(st.st_mode)) return {ENOTDIR};
  // The list is replaced only after the directory has been checked, so a failed change leaves the
  // old one in place. The drive comes from the resolved path and may not be the current one.
  os.drives[path->drive - 'A']->cwd = std::move(path->comps);
  return {};
}

}  // namespace zent
