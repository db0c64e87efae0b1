/*
 * Hands the open and close instructions to the storage catalog, with the database name trimmed
 * first.
 */
#include "commands/database.h"

#include <string>

#include "storage/catalog/catalog.h"

namespace zent {

namespace {

// Cuts spaces only; a blank name becomes empty.
std::string trimmed(std::string s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

}  // namespace

void op_open_database(Engine& e, const OpenDatabaseOperands& o) { open_database(e, trimmed(o.name), o.read_only); }

void op_close_database(Engine& e) { close_database(e); }

}  // namespace zent
