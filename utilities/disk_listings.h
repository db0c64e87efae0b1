// Listings of the disk: a directory, the size of a drive and of memory, the databases of the
// current directory. Lines go to the output channels; failures leave their message pending.
#pragma once
#include <optional>
#include <string_view>

namespace zent {

struct Engine;

// The entries a pattern matches ("*.*" when none is given; a drive or directory alone lists
// all of it), with the volume, the directory, the count and the free space; paged with the
// list prompt. 2073 for a drive letter not mapped, 2077 when nothing is listed.
void list_directory(Engine& e, std::optional<std::string_view> pattern);

// Total and free space of the drive a name refers to (the current drive without one), then
// total and available memory. 2073 for a drive not mapped.
void show_disk_space(Engine& e, std::optional<std::string_view> drive);

// "     Databases in current directory " and the names, six to a line: every "<name>1.qdx"
// of the current directory, upper-cased, each name once. No instruction asks for it yet.
void list_databases(Engine& e);

}  // namespace zent
