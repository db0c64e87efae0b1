// Every operation that reads or changes a table or the database's structure, rights or
// settings, with the right it asks for right after finding its table. A test runs each
// wired one as a user lacking that right; an operation wired without a case there fails it.
#pragma once
#include <cstdint>

namespace zent {

enum class Right : uint8_t { Owner, Read, Update, Insert, Delete };

struct GuardedOperation {
  uint8_t opcode;
  const char* what;
  Right right;
};

inline constexpr GuardedOperation kGuardedOperations[] = {
    {0x97, "BUILD KEY", Right::Update},
    {0x6B, "definition begin on an existing database", Right::Owner},
    {0x6B, "OWNER, RPW and MPW statements", Right::Owner},
    {0x8D, "SET RULES and the stored settings", Right::Owner},
    {0x8F, "row pointer selection", Right::Read},
    {0xCA, "next row of a pointer", Right::Read},
    {0x8A, "variables from a row", Right::Read},
    {0x94, "APPEND: the source", Right::Read},
    {0x94, "APPEND: the target", Right::Insert},
    {0xFC, "DELETE ROWS", Right::Delete},
    {0xFB, "DELETE the current row, duplicates, a key", Right::Delete},
    {0x98, "CHANGE: each assigned column", Right::Update},
    {0xCC, "PROJECT: the source", Right::Read},
    {0xF8, "statistics", Right::Read},
    {0xCE, "row display", Right::Read},
    {0xD4, "column display", Right::Read},
    {0x69, "table editor: BROWSE reads, EDIT updates per column", Right::Read},
    {0x9A, "ENTER through a form: insert", Right::Insert},
    {0xF6, "EDIT through a form: update per changed column, delete", Right::Update},
    {0xCB, "report: the table and each lookup table", Right::Read},
    {0xEB, "LOAD: insert", Right::Insert},
    {0x95, "BACKUP: the definition (owner), the data (read)", Right::Read},
    {0xCF, "restore", Right::Owner},
    {0x88, "LIST: readable tables only, rights to the owner", Right::Read},
    {0xED, "table choice list", Right::Read},
    {0xAC, "REMOVE", Right::Owner},
    {0x61, "REDEFINE", Right::Owner},
    {0xBE, "RENAME", Right::Owner},
    {0xF5, "PACK", Right::Owner},
    {0xAB, "RELOAD", Right::Owner},
};

}  // namespace zent
