// Key maintenance called by the row layer: every append, delete and rewrite of a row updates
// every key of its table. Each key is opened with the caches of one row operation and
// flushed afterwards, unless a KeyHold of the command keeps it open.
#include <algorithm>
#include <exception>
#include <memory>

#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/key_hooks.h"
#include "storage/keys/keys.h"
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

namespace {

// Runs `change` on the column's key: the held key, or one opened with the single-row
// caches and flushed afterwards.
template <class Change>
void change_key(Engine& e, int column, Change&& change) {
  if (OpenKey* held = held_key(e, column)) {
    if (held->ok()) change(held->tree());
    return;
  }
  OpenKey k(e, column, KeyUse::Single);
  if (!k.ok()) return;
  change(k.tree());
  k.flush();
}

}  // namespace

void keys_on_append(Engine& e, const TableInfo& t, int32_t pos, const uint8_t* row, size_t len) {
  for (const auto& c : table_layout(e, t.index).columns) {
    KeyValue kv;
    if (!keyed(e, c) || !column_key_value(c, row, len, &kv)) continue;
    change_key(e, c.column, [&](KeyTree& tree) { tree.insert(kv, pos); });
  }
}

void keys_on_delete(Engine& e, const TableInfo& t, int32_t pos, const uint8_t* row, size_t len) {
  for (const auto& c : table_layout(e, t.index).columns) {
    KeyValue kv;
    if (!keyed(e, c) || !column_key_value(c, row, len, &kv)) continue;
    change_key(e, c.column, [&](KeyTree& tree) { tree.remove(kv, pos); });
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
    change_key(e, c.column, [&](KeyTree& tree) {
      if (had)
        tree.replace(old_kv, old_pos, new_kv, new_pos);
      else
        tree.insert(new_kv, new_pos);
    });
  }
}

// ---- keys held across a command --------------------------------------------------------

KeyHold::KeyHold(Engine& e, int table, bool hold) : e_(e) {
  if (!hold) return;
  for (const auto& c : table_layout(e, table).columns) {
    if (!keyed(e, c) || held_key(e, c.column)) continue;
    auto k = std::make_unique<OpenKey>(e, c.column, KeyUse::Kept);
    e.storage.held_keys.push_back(k.get());
    keys_.push_back(std::move(k));
  }
}

KeyHold::~KeyHold() noexcept(false) {
  auto& held = e_.storage.held_keys;
  std::vector<OpenKey*> still_held;  // keys the database forgot (it closed) are not written
  for (auto& k : keys_) {
    const auto at = std::find(held.begin(), held.end(), k.get());
    if (at == held.end()) continue;
    held.erase(at);
    still_held.push_back(k.get());
  }
  // Written here, never by the keys' own destruction: a fatal error while writing ends the
  // program through this destructor, and the keys left are then released unwritten.
  const bool unwinding = std::uncaught_exceptions() > 0;
  if (!unwinding)
    for (OpenKey* k : still_held) k->flush();
  for (auto& k : keys_) k->forget();
}

void KeyHold::flush() {
  const auto& held = e_.storage.held_keys;
  for (auto& k : keys_)
    if (std::find(held.begin(), held.end(), k.get()) != held.end()) k->flush();
}

OpenKey* held_key(Engine& e, int column) {
  for (OpenKey* k : e.storage.held_keys)
    if (k->column() == column) return k;
  return nullptr;
}

bool keys_create_empty(Engine& e, int table, int column) {
  (void)table;
  create_key(e, column);
  return true;
}

}  // namespace zent
