// The loading commands: LOAD from a data file, and the load block (its begin, its data
// lines, its end).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

enum class LoadRules { Unchanged, Check, NoCheck };

struct LoadFileRequest {
  std::string table;
  std::vector<std::string> columns;
  std::string file;
  bool file_cut = false;  // the name had more than 70 characters
  LoadRules rules = LoadRules::Unchanged;
  bool fill = false;
};

// Errors of the start (load_start), 31 (the file; also a name that was cut), 14, 2050.
void load_file(Engine& e, const LoadFileRequest& r);

// Begins a load block (a block still open is ended first).
void load_block_begin(Engine& e, std::string_view table, const std::vector<std::string>& columns);
// One data line of the open block; nothing without one.
void load_block_line(Engine& e, std::string_view line);
// Ends the open block: the RULES setting as it was at the begin.
void load_block_end(Engine& e);

}  // namespace zent
