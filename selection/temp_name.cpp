/*
 * Builds temporary file names from a template kept in the engine and creates files under them.
 * temp_create tries the current name from temp_name and calls temp_name_advance only when that
 * name is taken. A success leaves the template as it is, so the next call starts with the same
 * name and moves on if that file still exists.
 */
#include "selection/temp_name.h"

#include <cerrno>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "platform/dos_names.h"

namespace zent {

namespace {

constexpr int kTries = 125;
constexpr size_t kDirectoryMax = 65;

}  // namespace

std::string temp_name(Engine& e) {
  std::string name(e.select.temp_template.data());
  const Storage& s = e.storage;
  if (!e.values.settings.temp_beside_db || !s.open) return name;
  const size_t cut = s.name.find_last_of("\\:");
  if (cut == std::string::npos) return name;
  const std::string dir = s.name.substr(0, cut + 1);
  if (dir.size() > kDirectoryMax) fatal_error(e, kFatalWorkAreaTooSmall);
  return dir + name;
}

void temp_name_advance(Engine& e) {
  SelectState& st = e.select;
  if (++st.temp_counter < kTries) {
    // Counts 1 to 25 take the character at index 3 from A to Z, count 26 starts on index 4, and
    // count 124 falls on index 7, the last letter before the dot.
    ++st.temp_template[size_t(3 + st.temp_counter / 26)];
    return;
  }
  st.temp_counter = 0;
  const char fresh[] = "_Q@AAAAA.$$$";
  // The terminating zero is copied too, because temp_name reads the template as a C string.
  for (size_t i = 0; i < sizeof fresh; ++i) st.temp_template[i] = fresh[i];
}

TempFile temp_create(Engine& e) {
  for (int tries = 0; tries < kTries; ++tries) {
    const std::string dos = temp_name(e);
    const auto host = dos_to_host(e.os, dos, NameUse::Create);
    if (!host) {
      // A symbolic link that leads out of the drive: the name is taken.
      if (errno != EACCES) break;
      temp_name_advance(e);
      continue;
    }
    const int fd = temp_file_create(e.os, *host);
    if (fd >= 0) {
      TempFile f;
      f.adopt(e.os, fd, *host, dos);
      return f;
    }
    if (errno != EEXIST && errno != ELOOP) break;
    temp_name_advance(e);
  }
  fatal_error(e, kFatalCannotWrite);
}

}  // namespace zent
