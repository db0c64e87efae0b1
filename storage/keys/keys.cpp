/*
 * Joins the key trees to the open database: block numbers become places in the key file, and a
 * tree's root is kept in its column's column_def. Lookups and scans start from that root, and a
 * root of 0 or less means the column has no key. A key held open by the running command comes
 * first: lookups search it in memory, while a scan has it flushed and then reads the file through
 * a device of its own.
 */
#include "storage/keys/keys.h"

#include <exception>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/db_files.h"
#include "storage/rows/rows.h"
#include "values/value.h"

namespace zent {

// ---- the key file ------------------------------------------------------------------------

void EngineKeyDevice::read_block(int32_t block, uint8_t* out) {
  db_read(e_, DbFile::Keys, uint32_t(block - 1) * kKeyBlockSize, out, kKeyBlockSize);
}

void EngineKeyDevice::write_block(int32_t block, const uint8_t* data) {
  make_named_rows_durable(e_);  // rows before the key blocks that name them
  db_write(e_, DbFile::Keys, uint32_t(block - 1) * kKeyBlockSize, data, kKeyBlockSize);
}

int32_t EngineKeyDevice::allocate_blocks(int count) {
  // The counter is in bytes and its value before the bump is the old end of the file: with 4
  // blocks in use, the first new block is 5.
  const int32_t old = bump_counter(e_, kHdrKeyEnd, count * kKeyBlockSize);
  return old / kKeyBlockSize + 1;
}

int32_t EngineKeyDevice::block_count() { return key_end(e_.storage) / kKeyBlockSize; }

void EngineKeyDevice::root_changed(int32_t root) {
  // Later opens start from the column's key field, so a new root has to replace the old one there.
  if (column_ < 0) return;
  set_column_key(e_, column_, root);
  write_column_def(e_, column_);
}

void EngineKeyDevice::set_error_code(int code) { set_error(e_, code); }

void EngineKeyDevice::damaged(const char*) { fatal_error(e_, kFatalDamagedKeys); }

void EngineKeyDevice::assertion(const char* check, const char* source, int line) {
  assertion_failed(e_, check, source, line);
}

// ---- keys of columns -------------------------------------------------------------------

int32_t create_key(Engine& e, int column) {
  // With -1 the device records no root; it is set below in memory only, and the column_def in the
  // file is not written here.
  EngineKeyDevice dev(e, -1);
  const int32_t root = create_key_blocks(dev);
  set_column_key(e, column, root);
  return root;
}

bool column_key_value(const ColumnLayout& c, const uint8_t* row, size_t len, KeyValue* out) {
  // A column at offset 8 with width 4 needs at least 12 bytes of row. Widths under 4 are refused
  // because key_value reads 4 bytes of a non-text value. On false, out is left untouched.
  if (size_t(c.offset) + c.width > len || c.width < 4) return false;
  *out = key_value(row + c.offset, c.type, c.width);
  return true;
}

KeyValue value_key_value(const uint8_t* ref) {
  const int type = value_type(ref);
  if (is_text_type(int16_t(type))) return key_value(ref + 2, type, rd16(ref));
  return key_value(ref, type, fixed_width(int16_t(type)));
}

OpenKey::OpenKey(Engine& e, int column, KeyUse use, bool writable)
    : column_(column),
      dev_(e, column),
      tree_(dev_, cd_data_type(column_def(e.storage, column)), use, writable),
      writable_(writable) {
  // Without a root the tree stays closed: ok() is false and flush() does nothing.
  const int32_t root = cd_key(column_def(e.storage, column));
  if (root > 0) tree_.open(root);
}

// Destructors are noexcept by default, so without noexcept(false) an error thrown by the flush
// would terminate the program.
OpenKey::~OpenKey() noexcept(false) {
  // An error that ends the program unwinds through here: nothing more is written then.
  if (std::uncaught_exceptions() == 0) flush();
}

void OpenKey::flush() {
  if (writable_ && tree_.is_open()) tree_.flush();
}

size_t key_lookup(Engine& e, int column, KeyValue kv, std::vector<int32_t>& out) {
  const uint8_t* cd = column_def(e.storage, column);
  if (cd_key(cd) <= 0) return 0;
  // Positions are appended after what the caller already has in out, so the number found is the
  // growth in size.
  const size_t before = out.size();
  // A held key is searched as it stands in memory: no flush per lookup (a command that tests
  // every row it adds against the key it is filling looks up once per row).
  if (OpenKey* held = held_key(e, column); held && held->ok()) {
    held->tree().for_each_position(kv, [&](int32_t p) { out.push_back(p); });
    return out.size() - before;
  }
  // A read needs no path to the rightmost leaf: only the root and the path to kv are read.
  EngineKeyDevice dev(e, column);
  KeyTree tree(dev, cd_data_type(cd), KeyUse::Minimal, false);
  tree.open_for_lookup(cd_key(cd));
  tree.for_each_position(kv, [&](int32_t p) { out.push_back(p); });
  return out.size() - before;
}

size_t KeyLookups::lookup(KeyValue kv, std::vector<int32_t>& out) {
  Storage& s = e_.storage;
  const uint8_t* cd = column_def(s, column_);
  const int32_t root = cd_key(cd);
  // In these cases the kept tree could miss changes, so it is dropped and the lookup starts
  // afresh.
  if (s.multi_user || root <= 0 || held_key(e_, column_)) {
    tree_.reset();
    return key_lookup(e_, column_, kv, out);
  }
  const uint64_t writes = s.file_writes[size_t(DbFile::Keys)];
  // The write counter shows whether cached blocks are still current: if it stood at 7 when the
  // tree was opened and is now 8, the tree is reopened.
  if (!tree_ || root != root_ || writes != writes_) {
    // The tree refers to the device, so it must go before the device is replaced.
    tree_.reset();
    dev_ = std::make_unique<EngineKeyDevice>(e_, column_);
    tree_ = std::make_unique<KeyTree>(*dev_, cd_data_type(cd), KeyUse::Kept, false);
    tree_->open_for_lookup(root);
    root_ = root;
    writes_ = writes;
  }
  const size_t before = out.size();
  tree_->for_each_position(kv, [&](int32_t p) { out.push_back(p); });
  return out.size() - before;
}

std::unique_ptr<KeyRangeScan> key_scan_open(Engine& e, int column, bool descending, KeyValue lower,
                                            KeyValue upper, bool lower_inclusive, bool upper_inclusive) {
  // The scan does not see blocks changed only in the held key's memory, so they must reach the
  // file first.
  if (OpenKey* held = held_key(e, column)) held->flush();
  const uint8_t* cd = column_def(e.storage, column);
  if (cd_key(cd) <= 0) return nullptr;
  auto s = std::make_unique<KeyRangeScan>();
  s->column = column;
  s->dev = std::make_unique<EngineKeyDevice>(e, -1);
  s->scan = std::make_unique<KeyScan>(*s->dev, cd_data_type(cd));
  s->scan->open(cd_key(cd), descending, lower, upper, lower_inclusive, upper_inclusive);
  return s;
}

int key_scan_next(KeyRangeScan& s, int32_t* pos) { return s.scan->next(pos); }

}  // namespace zent
