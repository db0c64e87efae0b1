// Data loading: rows appended to a table from text, one value a column, converted to the
// column's type, given their computed columns, tested against the rules and appended through
// one append stream (selection/insertion.h). From a data file (LOAD), from the lines of a
// load block, or from the rows of a dump during a restore.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selection/insertion.h"

namespace zent {

struct Engine;
class LineReader;

struct LoadSession {
  LoadSession() = default;
  LoadSession(const LoadSession&) = delete;
  LoadSession& operator=(const LoadSession&) = delete;

  bool open = false;
  int table = -1;
  std::string table_name;
  std::vector<size_t> columns;  // layout indexes the values go to, in order
  bool fill = false;            // short rows are filled with nulls
  Insertion in;
  int32_t complete = 0;         // complete rows (the abort prompt every 50)
  // Load blocks.
  bool block = false;
  bool saved_rules = true;
  int level = -1;               // the call level that began the block
};

// The start of a load: 93, the lock "LOAD", 24 / 41 / 2038 for the table, the insert right,
// the column list (-18, 60, -14), the rules, "Begin TORVEX Data Loading". 0, or -1 with the
// error set and nothing left open.
int load_start(Engine& e, LoadSession& s, std::string_view table, const std::vector<std::string>& columns);

enum class LoadRowResult { Stored, Rejected, Command, End };
// One row of data (its text without line ends). `block_line`: a line of a load block (its
// command words are the whole line, there is no "end").
LoadRowResult load_row(Engine& e, LoadSession& s, std::string_view row, bool block_line);

// Rows from a file until its end, an end row, an abandon or a fault (14). False when the
// load ended through a fault.
bool load_from_reader(Engine& e, LoadSession& s, LineReader& r);

// Ends the load: the stream closed (the keys are current with every row), the rules let
// go, "End TORVEX Data Loading"; a block's RULES setting put back.
void load_finish(Engine& e, LoadSession& s);

// The RULES switch of a check or nocheck row or of LOAD's rule option (owner rights, 186);
// the session's rules follow the setting.
void load_switch_rules(Engine& e, LoadSession& s, bool on);

// A pending error shown (while error messages are on) and cleared.
void show_and_clear_error(Engine& e);

// The open load block, if any, closed (the database closing, the program ending, or the
// level that began it returning when `level` is at or below the block's).
void close_load_block(Engine& e, int level = -1);

}  // namespace zent
