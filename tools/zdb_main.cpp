// zdb: looks into a database without changing it: its catalog, the rows of a table, the key
// of a column, a check of every structure of its three files, and an export of its tables.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/tool_cli.h"
#include "tools/zdb/commands.h"
#include "tools/zdb/database_files.h"
#include "tools/zdb/export.h"
#include "tools/zdb/form_listing.h"
#include "tools/zdb/stored_report.h"

namespace {

// The exit statuses promised here are produced in several places: usage_error covers bad usage,
// main returns 1 when the files cannot be loaded, and the commands return the rest.
const char* const kUsage =
    "usage: zdb catalog DB              tables, columns, keys, counts and settings\n"
    "       zdb rows DB TABLE           the rows of a table, tab-separated, in the display formats\n"
    "       zdb key DB TABLE COLUMN     the key of a column in order: key value, row position, value\n"
    "       zdb check DB                verify every structure; exit 0 sound, 1 damaged\n"
    "       zdb form DB NAME            a stored form as the engine reads it, or its first message\n"
    "       zdb report DB NAME          a stored report as the engine reads it, or its first message\n"
    "       zdb export DB --sqlite FILE every table into the SQLite database FILE (replaced)\n"
    "       zdb export DB --csv DIR     every table into DIR/TABLE.csv (RFC 4180, UTF-8)\n"
    "DB is the path of the database without 1.qdx (or the path of one of its files); the files\n"
    "are found without regard to letter case. zdb never writes them.\n"
    "Exit status: 0 done (check: sound); 1 damage met, or a file that cannot be read or\n"
    "written; 2 bad usage, or a table or column that is not there.\n";

// Checks the shape of the command line before any file is touched. The counts include the command
// word itself, so "rows DB TABLE" is 3. main indexes args without further checks and relies on
// this, so a new command needs its count here as well as a branch there.
bool well_formed(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  const std::string& cmd = args[0];
  const size_t n = args.size();
  if (cmd == "catalog" || cmd == "check") return n == 2;
  if (cmd == "rows" || cmd == "form" || cmd == "report") return n == 3;
  if (cmd == "key") return n == 4;
  if (cmd == "export") return n == 4 && (args[2] == "--sqlite" || args[2] == "--csv");
  return false;
}

// Meant for arguments that well_formed has refused; it does not test whether they are right. A new
// command must be added to this list too, or a wrong count for it would be told as an unknown
// command.
std::string what_is_wrong(const std::vector<std::string>& args) {
  if (args.empty()) return "no command given";
  const std::string& cmd = args[0];
  if (cmd != "catalog" && cmd != "check" && cmd != "rows" && cmd != "key" && cmd != "export" && cmd != "form" &&
      cmd != "report")
    return "unknown command " + cmd;
  // An export with the full count of 4 can have been refused only for its option word, so the
  // options are named instead of the count.
  if (cmd == "export" && args.size() == 4) return "export needs --sqlite FILE or --csv DIR";
  return "wrong number of arguments for " + cmd;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zent::tool;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Answered before the shape check, so that a request for help is not refused for lacking a
  // database.
  if (answered_help_or_version("zdb", args, kUsage)) return 0;
  if (!well_formed(args)) return usage_error("zdb", what_is_wrong(args));
  // Export is handed the database path and the target, not loaded files, so it branches off before
  // the load below.
  if (args[0] == "export")
    return zent::zdb::command_export(
        args[1], args[2] == "--sqlite" ? zent::zdb::ExportFormat::Sqlite : zent::zdb::ExportFormat::Csv, args[3], stderr);
  zent::zdb::DatabaseFiles files;
  std::string error;
  if (!zent::zdb::load_database_files(args[1], files, error)) {
    std::fprintf(stderr, "zdb: %s\n", error.c_str());
    return 1;
  }
  const std::string& cmd = args[0];
  if (cmd == "catalog") return zent::zdb::command_catalog(files, stdout, stderr);
  if (cmd == "rows") return zent::zdb::command_rows(files, args[2], stdout, stderr);
  if (cmd == "form") return zent::zdb::command_form(files, args[2], stdout, stderr);
  if (cmd == "report") return zent::zdb::command_report(files, args[2], stdout, stderr);
  if (cmd == "key") return zent::zdb::command_key(files, args[2], args[3], stdout, stderr);
  // well_formed let through no other command, so what remains is "check". It gets no error stream,
  // unlike its neighbours.
  return zent::zdb::command_check(files, stdout);
}
