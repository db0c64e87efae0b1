// Insertion of rows into a table, shared by APPEND, LOAD and the forms: the computed
// columns computed into each row, the validation rules asked, the row appended through one
// append stream and entered in every key of the table, the keys held for the whole run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "security/rules.h"
#include "storage/catalog/table_info.h"
#include "storage/computed/computed.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"

namespace zent {

struct Engine;

struct Insertion {
  Insertion() = default;
  Insertion(const Insertion&) = delete;
  Insertion& operator=(const Insertion&) = delete;

  int table = -1;  // -1 until begun
  TableInfo info;
  TableLayout layout;
  AppendStream stream;
  ComputedList computed;
  TableRules rules;      // none while rule checking is off
  int32_t stored = 0;    // rows appended
  int32_t skipped = 0;   // rows refused (too long, computed failure, rule)
};

// Starts an insertion into table `table`. 0, or -1 with the error pending (the rules or the
// computed columns could not be prepared).
int insertion_begin(Engine& e, Insertion& in, int table);

enum class Inserted { Stored, Skipped };
// One row (its data, `len` used bytes, in a buffer of kMaxRowLength bytes that the
// computed columns may change). A row above 4096 bytes is error 540; a computed column
// that fails or a rule that refuses drops the row (the error pending). A fixed-length row 2
// bytes short of the table's row length gets 2 zero bytes; a row with NOTE columns gets its
// slack here.
Inserted insertion_row(Engine& e, Insertion& in, uint8_t* row, size_t len);

// Closes the stream and writes the table's entry back. Called on every way out once begun.
void insertion_end(Engine& e, Insertion& in);

}  // namespace zent
