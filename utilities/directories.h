// The current directory and drive, shown as one line or changed.
#pragma once
#include <string_view>

namespace zent {

struct Engine;

void show_directory(Engine& e);  // "C:\DIR"
// Changes the current directory of the drive the name refers to; 2065 when it cannot.
void change_directory(Engine& e, std::string_view dir);
void show_drive(Engine& e);      // "C:"
// Selects the drive named as a letter and ":"; 2073 for anything else or a drive not mapped.
void select_drive(Engine& e, std::string_view drive);

}  // namespace zent
