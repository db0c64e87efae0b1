/*
 * Appends rows to one table between a begin and an end call. insertion_begin fills the Insertion
 * with the table's entry, layout, stream, rules and computed columns; insertion_row then takes one
 * row at a time and counts it as stored or skipped; insertion_end closes the stream before it
 * writes the entry back.
 */
#include "selection/insertion.h"

#include <cstring>

#include "core/errors.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/rows/rows_format.h"

namespace zent {

namespace {

constexpr int kRowTooLong = 540;

}  // namespace

int insertion_begin(Engine& e, Insertion& in, int table) {
  in.table = table;
  in.info = table_info_load(e, table);
  in.layout = table_layout(e, table);
  open_append(e, in.stream, in.info);
  if (!load_rules(e, table, in.rules)) return -1;
  if (prepare_computed(e, in.info, in.computed) < 0) return -1;
  return 0;
}

Inserted insertion_row(Engine& e, Insertion& in, uint8_t* row, size_t len) {
  if (len > size_t(kMaxRowLength)) {
    set_error(e, kRowTooLong);
    ++in.skipped;
    return Inserted::Skipped;
  }
  // Computed columns are filled in before the rules are asked, so a rule sees the final values.
  if (!in.computed.entries.empty() && compute_columns(e, in.computed, row, len) != 0) {
    ++in.skipped;
    return Inserted::Skipped;
  }
  if (in.rules.active() && !rules_allow(e, in.rules, in.info, row, len, 0)) {
    ++in.skipped;
    return Inserted::Skipped;
  }
  if (in.layout.notes) {
    len = row_with_slack(in.layout, row, len);
  } else if (len + 2 == in.layout.row_length) {
    row[len] = row[len + 1] = 0;
    len += 2;
  }
  if (len < 1) len = 1;
  insert_row(e, in.info, in.stream, row, len);
  ++in.stored;
  return Inserted::Stored;
}

void insertion_end(Engine& e, Insertion& in) {
  // A second call does nothing, because the first sets table to -1.
  if (in.table < 0) return;
  close_append(e, in.stream);
  table_info_store(e, in.info);
  if (!e.storage.multi_user) write_table_def(e, in.table);
  in.table = -1;
}

}  // namespace zent
