// The run state of one BACKUP, shared by the definition writer and the data writer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/dump.h"

namespace zent {

struct Engine;

constexpr int64_t kDumpSpaceFloor = 6144;

struct Dump {
  Dump(Engine& en, const DumpRequest& rq) : e(en), r(rq) {}

  Engine& e;
  const DumpRequest& r;
  int width = 79;
  bool full = true;           // not the plain form
  bool several = false;       // several disks asked for
  bool to_file = false;       // the output channel writes to a file
  int table = -1;             // the named table (-1: all)
  bool table_is_view = false;
  std::vector<int> columns;   // listed columns (directory indexes); empty: all
  std::string saved_date, saved_time;  // the pictures when BACKUP began

  int64_t estimate = 0;       // estimated free bytes on the output drive
  int64_t since_measure = 0;  // lines since the last measurement
  int checks = 0;
  int disk = 1;
  bool abandoned = false;

  // While the output file is the only channel on, lines gather here and reach the file in
  // large writes; flushed before anything closes, measures or leaves the file.
  std::string bulk;
  bool bulk_on = false;

  bool everything() const { return r.what == DumpWhat::All; }
  bool definition() const { return r.what == DumpWhat::All || r.what == DumpWhat::Definition; }
  bool data() const { return r.what == DumpWhat::All || r.what == DumpWhat::Data; }

  void put(std::string_view line);
  // Starts the bulk path when only the file channel is on.
  void start_bulk();
  void flush_bulk();
  void put(const std::vector<std::string>& lines);
  void measure();
  // The settings that start a disk: flags, null text, data-form orders, currency, tolerance.
  void put_format_settings();
  void put_disk_start();
};

// The definition: DEFINE .. COLUMNS .. TABLES [.. END VIEW .. DEFINE] .. PASSWORDS .. END, keys.
void write_definition(Dump& d);
// The rights lines (a USER line first).
void write_rights(Dump& d);
// The rows. False when the dump was abandoned or ended (the caller writes nothing more).
bool write_data(Dump& d);
// The disk-change dialogue; `head_written`: the current table's data head is on this disk.
// False when the user abandoned. At the start nothing is closed out.
bool change_disk(Dump& d, bool head_written, bool at_start);
// Abandoning: " Switch output back to screen", the output file closed, the screen alone.
void abandon_dump(Dump& d);

// The database's name without its directory.
std::string database_base_name(const Engine& e);
// COMPCOLS, PASSTAB, VIEWS and VIEWWHER: never dumped as tables.
bool is_system_table(const Engine& e, int t);
bool is_view(const Engine& e, int t);
// The columns of the system tables, left out when all columns are listed.
bool is_system_column(std::string_view name);

// A line on the screen alone.
void screen_line(Engine& e, const std::string& text);

}  // namespace zent
