// DOS names -> host paths, through the drive map of Os.
//
// A DOS name is [X:][\]comp\comp...: the drive letter is optional (the current drive), '\' and '/'
// both separate, a name without a leading separator starts at the drive's current directory. "." and
// ".." are resolved by name, never above the drive's root ("C:\.." fails). Each component is looked
// up on disk case-insensitively (ASCII letters), the exact name first, else the first match in byte
// order. A component "NAME." may also name "NAME". The result is inside the drive's root even through
// symbolic links; a name that would leave it fails. Nothing outside the mapped drives is reachable.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os.h"

namespace zent {

enum class NameUse {
  Existing,  // every component must exist
  Create,    // the last component may be new: it is then upper-cased, as DOS stores names; it must
             // not hold control characters or * ? " < > | :
};

// A resolved DOS name: the drive and the components below its root, as stored on disk (the new last
// component of a Create upper-cased). No components = the drive's root.
struct DosPath {
  char drive = 'C';
  std::vector<std::string> comps;
};

// Resolves a DOS name. On failure gives nothing and sets errno: ENODEV (drive not mapped), ENOENT
// (a component is missing), ENOTDIR (a middle component is a file), EINVAL (malformed name, ".."
// above the root), EACCES (a symbolic link leads outside the drive).
std::optional<DosPath> dos_resolve(const Os& os, std::string_view dos_name, NameUse use);

// The host path of a resolved name.
std::string host_path(const Os& os, const DosPath& path);

// dos_resolve + host_path.
std::optional<std::string> dos_to_host(const Os& os, std::string_view dos_name, NameUse use);

// The drive letter (upper case) a DOS name refers to: its own, else the current drive. The drive
// need not be mapped (check with os_drive_mapped).
char dos_name_drive(const Os& os, std::string_view dos_name);

// Whether the real location of the existing host path `host_path` (links followed) lies
// inside `root`: the one check that keeps a name from leaving its drive.
bool stays_inside(const std::string& root, const std::string& host_path);

}  // namespace zent
