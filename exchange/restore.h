// The restore of a definition dump: the settings lines applied, the definition replayed
// through the definition statements, passwords, rights, keys and views set, and each block
// of rows handed to the loader, which reads it from the same file. A dump may span several
// disks: the restore asks for each one and honours the disk-prompt lines of the file.
#pragma once
#include <string_view>

namespace zent {

struct Engine;
class LineReader;

// The whole restore of the file `name` (at most 70 characters; `cut`: it had more): the
// disk loop, 2077 when the file cannot be opened.
void restore_database(Engine& e, std::string_view name, bool cut = false);

// The lines of one file (the fuzz target reads through this). False when the restore must
// end (the user asked to abort).
bool restore_lines(Engine& e, LineReader& r);

}  // namespace zent
