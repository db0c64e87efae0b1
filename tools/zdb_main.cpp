// zdb: looks into a database without changing it: its catalog, the rows of a table, the key
// of a column, and a check of every structure of its three files.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zdb/commands.h"
#include "tools/zdb/database_files.h"

namespace {

const char* const kUsage =
    "usage: zdb catalog DB              tables, columns, keys, counts and settings\n"
    "       zdb rows DB TABLE           the rows of a table, tab-separated, in the display formats\n"
    "       zdb key DB TABLE COLUMN     the key of a column in order: key value, row position, value\n"
    "       zdb check DB                verify every structure; exit 0 sound, 1 damaged\n"
    "DB is the path of the database without 1.qdx (or the path of its 1.qdx file); the files\n"
    "are found without regard to letter case. zdb never writes them. Exit status 2: bad usage,\n"
    "a missing or unreadable file 1, or a table or column not found.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const auto arity = [&](size_t n) { return args.size() == n; };
  const bool ok = !args.empty() && ((args[0] == "catalog" && arity(2)) || (args[0] == "rows" && arity(3)) ||
                                    (args[0] == "key" && arity(4)) || (args[0] == "check" && arity(2)));
  if (!ok) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  zent::zdb::DatabaseFiles files;
  std::string error;
  if (!zent::zdb::load_database_files(args[1], files, error)) {
    std::fprintf(stderr, "zdb: %s\n", error.c_str());
    return 2;
  }
  const std::string& cmd = args[0];
  if (cmd == "catalog") return zent::zdb::command_catalog(files, stdout, stderr);
  if (cmd == "rows") return zent::zdb::command_rows(files, args[2], stdout, stderr);
  if (cmd == "key") return zent::zdb::command_key(files, args[2], args[3], stdout, stderr);
  return zent::zdb::command_check(files, stdout);
}
