// Deleting, renaming and copying the files a pattern matches. Names are DOS names reached
// through the drive map; the open database's files are never deleted, renamed or written.
// Failures leave their message pending.
#pragma once
#include <optional>
#include <string_view>

namespace zent {

struct Engine;

// Deletes every file the pattern matches; asks first when its name part matches every name.
// 2077 none matches; 2262 naming the first file refused or not deleted.
void delete_files(Engine& e, std::string_view pattern);

// Gives each matching file the name `to` makes of it (wildcards take the old name's
// characters), in the same directory, never replacing a file. A new name with a drive or
// directory does nothing. 2077; 2263 naming the first pair refused or not renamed.
void rename_files(Engine& e, std::string_view from, std::string_view to);

// Copies each matching file to the name `to` makes of it, into the directory `to` names,
// or (no `to`) into the current directory, in 4096-byte blocks with the source's time.
// 2077 (no match, source unreadable), 2088 (onto its source or the database), 2086
// (destination not made); a write failure is fatal error 56.
void copy_files(Engine& e, std::string_view source, std::optional<std::string_view> to);

}  // namespace zent
