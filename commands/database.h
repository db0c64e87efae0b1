// Opening and closing a database.
#pragma once
#include <string>

namespace zent {

struct Engine;

// B3h: the name as the program gave it (blanks around it are not part of it).
struct OpenDatabaseOperands {
  std::string name;
  bool read_only = false;  // B = 1
};

void op_open_database(Engine& e, const OpenDatabaseOperands& o);
// 9Fh.
void op_close_database(Engine& e);

}  // namespace zent
