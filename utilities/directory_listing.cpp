// DDh: the directory listing of a pattern; the databases of the current directory.
#include "utilities/disk_listings.h"

#include <cstdio>
#include <set>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/dos_names.h"
#include "platform/file_ops.h"
#include "utilities/file_patterns.h"
#include "utilities/listing_format.h"

namespace zent {

namespace {

// Lists what is on the disk. `list_directory` completes the pattern, starts the search before
// anything is printed so that a failure leaves no half heading, then writes volume, directory,
// paged entries and totals. `list_databases` finds databases by the name of their first file and
// prints the names in rows of six.
constexpr int kNoPageLength = 32767;

void line(Engine& e, std::string_view text) {
  put_text(e, text);
  new_line(e);
}

// The root has no components and gives a single backslash; DATA and OLD give \DATA\OLD.
std::string dos_dir_text(const DosPath& p) {
  std::string out = "\\";
  for (size_t i = 0; i < p.comps.size(); ++i) out += (i ? "\\" : "") + p.comps[i];
  return out;
}

// One entry: name and extension (or <DIR>), size, date and time with "a" or "p".
std::string entry_line(const DirEntry& d) {
  std::string out;
  // Both branches come to 23 places, 8 + 15 here and 8 + 1 + 3 + 9 + 2 for a file, so the dates
  // line up.
  if (d.attr & attr::Directory) {
    out = left_text(d.name, 8) + "     <DIR>     ";
  } else {
    const size_t dot = d.name.rfind('.');
    // A dot in first place belongs to the name and starts no extension.
    const bool has_ext = dot != std::string::npos && dot != 0;
    out = left_text(has_ext ? d.name.substr(0, dot) : d.name, 8) + " " +
          left_text(has_ext ? d.name.substr(dot + 1) : "", 3) + right_number(d.size, 9) + "  ";
  }
  const DateTime t = dos_stamp_unpack(DosStamp{d.date, d.time});
  const bool pm = t.hour >= 12;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%2d-%02d-%02d  %2d:%02d%c", t.month, t.day, t.year % 100,
                pm ? t.hour - 12 : t.hour, t.minute, pm ? 'p' : 'a');
  return out + stamp;
}

}  // namespace

void list_directory(Engine& e, std::optional<std::string_view> given) {
  std::string pattern(given.value_or("*.*"));
  if (pattern.size() >= 2 && pattern[1] == ':' && !os_drive_mapped(e.os, pattern[0])) return set_error(e, kMsgInvalidDrive);
  const PatternParts parts = split_pattern(pattern);
  if (parts.name.empty()) pattern += "*.*";  // a directory alone lists all of it
  const char drive = dos_name_drive(e.os, pattern);
  const auto where = dos_resolve(e.os, parts.dir, NameUse::Existing);
  DirSearch search;
  if (!where || !search.start(e.os, pattern, attr::Directory)) {
    set_message_arg(e, pattern, 1);
    return set_error(e, kMsgCannotOpenFile);
  }

  DirSearch volume;
  const bool labelled = volume.start(e.os, std::string(1, drive) + ":", attr::Volume);
  new_line(e);
  // `next` is called only when the label search started, as its result is dereferenced at once.
  line(e, std::string(" Volume in drive ") + drive + " " + (labelled ? "is " + volume.next()->name : "has no label"));
  line(e, std::string(" Directory of ") + drive + ":" + dos_dir_text(*where));
  new_line(e);
  new_line(e);

  Console& c = e.console;
  const int page = c.page_lines > 0 ? c.page_lines : kNoPageLength;
  uint64_t count = 0;
  while (auto entry = search.next()) {
    // Asked before an entry that would open a new page, so 40 entries at 20 to a page bring one
    // prompt and none at the end. [ESC] also leaves out the totals.
    if (count > 0 && count % uint64_t(page) == 0 && list_prompt(e)) return;
    line(e, entry_line(*entry));
    ++count;
  }
  const auto space = disk_space(e.os, drive);
  line(e, right_number(count, 9) + " File(s) " + right_number(space ? space->free_bytes : 0, 9) + " bytes free");
  new_line(e);
}

void list_databases(Engine& e) {
  DirSearch search;
  std::set<std::string> seen;
  std::vector<std::string> names;
  if (search.start(e.os, "*.QDX", 0)) {
    while (auto entry = search.next()) {
      const std::string stem = entry->name.substr(0, entry->name.size() - 4);
      // STOCK1.QDX gives the stem STOCK1 and the name STOCK. The files ending in 2 and 3 are
      // skipped, and so is a bare 1.QDX, which would leave an empty name.
      if (stem.size() < 2 || stem.back() != '1') continue;
      std::string name = stem.substr(0, stem.size() - 1);
      for (char& ch : name) ch = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
      // The set drops repeats after upper-casing; the vector keeps the order of the search.
      if (seen.insert(name).second) names.push_back(name);
    }
  }
  if (names.empty()) return line(e, "No databases have been defined in the current directory");
  line(e, "     Databases in current directory ");
  new_line(e);
  new_line(e);
  std::string row;
  for (size_t i = 0; i < names.size(); ++i) {
    row += (i % 6 == 0 ? "     " : "  ") + left_text(names[i], 8);
    // Writes the row after the sixth name or after the last one, so a short final row is not lost.
    if (i % 6 == 5 || i + 1 == names.size()) {
      line(e, row);
      row.clear();
    }
  }
}

}  // namespace zent
