// Key maintenance called by the row layer: every append, delete and rewrite of a row updates
// every key of its table. Each key is opened with the caches of one row operation and
// flushed afterwards.
#include "startup/engine.h"
#include "storage/catalog.h"
#include "storage/catalog_records.h"
#include "storage/key_hooks.h"
#include "storage/keys.h"
#include "storage/table_info.h"
#include "values/value.h"

namespace zent {

namespace {

bool keyed(const Engine& e, const ColumnLayout& c) {
  return c.type != T_NOTE && cd_key(column_def(e.storage, c.column)) > 0;
}

}  // namespace

bool table_has_keys(const Engine& e, int table) {
  // Asked at every append: read the column_defs without building the table's layout.
  const uint8_t* td = table_def(e.storage, table);
  const int first = td_first_column(td) - 1;
  for (int i = 0; i < td_column_count(td); ++i) {
    const uint8_t* cd = column_def(e.storage, first + i);
    if (cd_data_type(cd) != T_NOTE && cd_key(cd) > 0) return true;
  }
  return false;
}

void keys_on_append(Engine& e, const TableInfo& t, int32_t pos, const uint8_t* row, size_t len) {
  for (const auto& c : table_layout(e, t.index).columns) {
    KeyValue kv;
    if (!keyed(e, c) || !column_key_value(c, row, len, &kv)) continue;
    OpenKey k(e, c.column, KeyUse::Single);
    if (!k.ok()) continue;
    k.tree().insert(kv, pos);
    k.flush();
  }
}

void keys_on_delete(Engine& e, const TableInfo& t, int32_t pos, const uint8_t* row, size_t len,
                    bool keys_held) {
  (void)keys_held;  // every key is opened per row here, held or not
  for (const auto& c : table_layout(e, t.index).columns) {
    KeyValue kv;
    if (!keyed(e, c) || !column_key_value(c, row, len, &kv)) continue;
    OpenKey k(e, c.column, KeyUse::Single);
    if (!k.ok()) continue;
    k.tree().remove(kv, pos);
    k.flush();
  }
}

void keys_on_rewrite(Engine& e, const TableInfo& t, int32_t old_pos, const uint8_t* old_row, size_t old_len,
                     int32_t new_pos, const uint8_t* new_row, size_t new_len) {
  for (const auto& c : table_layout(e, t.index).columns) {
    if (!keyed(e, c)) continue;
    KeyValue old_kv, new_kv;
    const bool had = column_key_value(c, old_row, old_len, &old_kv);
    if (!column_key_value(c, new_row, new_len, &new_kv)) continue;
    if (had && old_kv == new_kv && old_pos == new_pos) continue;  // this key is unchanged
    OpenKey k(e, c.column, KeyUse::Single);
    if (!k.ok()) continue;
    if (had)
      k.tree().replace(old_kv, old_pos, new_kv, new_pos);
    else
      k.tree().insert(new_kv, new_pos);
    k.flush();
  }
}

bool keys_create_empty(Engine& e, int table, int column) {
  (void)table;
  create_key(e, column);
  return true;
}

}  // namespace zent
