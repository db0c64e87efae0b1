// Names of temporary files ("_Q!AAAAA.$$$", then "_Q@AAAAA.$$$"), beside the database or in
// the current directory, and their exclusive creation.
#pragma once
#include <string>

#include "platform/temp_files.h"

namespace zent {

struct Engine;

// The DOS name to try now: the template, with the database's directory before it when the
// beside-the-database setting is on and the name the database was opened by has one (at
// most 65 characters, else fatal error 50).
std::string temp_name(Engine& e);
// Moves the template on to the next name (the state stays in the engine).
void temp_name_advance(Engine& e);
// Creates a new temporary file under the first free name: a name that exists (a stale
// file, a symbolic link) moves on to the next; after 125 tries, or when the file cannot be
// made, fatal error 56.
TempFile temp_create(Engine& e);

}  // namespace zent
