// Keys of the open database: an index on one column in file 3, mapping the key value of the
// column's value to the positions of the rows holding it (the tree itself: keys_tree.h; the
// range scan: keys_scan.h). Column indexes are 0-based directory indexes.
//
// Failures of the file are fatal (52 short read, 56 failed write, 53 a damaged key
// structure); the depth limits are the consistency failures of the tree and the scanner.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/keys/key_value.h"
#include "storage/keys/keys_device.h"
#include "storage/keys/keys_scan.h"
#include "storage/keys/keys_tree.h"

namespace zent {

struct Engine;
struct ColumnLayout;
struct TableInfo;
struct TableLayout;

// File 3 of the open database as a key device. `column` >= 0: a new root of the key is
// recorded in that column's column_def at once (memory and file); -1: the caller records it
// (a key being built).
class EngineKeyDevice : public KeyDevice {
 public:
  EngineKeyDevice(Engine& e, int column) : e_(e), column_(column) {}

  void read_block(int32_t block, uint8_t* out) override;
  void write_block(int32_t block, const uint8_t* data) override;
  int32_t allocate_blocks(int count) override;
  int32_t block_count() override;
  void root_changed(int32_t root) override;
  void set_error_code(int code) override;
  [[noreturn]] void damaged(const char* what) override;
  [[noreturn]] void assertion(const char* check, const char* source, int line) override;

 private:
  Engine& e_;
  int column_;
};

// Makes an empty key at the key end (a root leaf and an empty duplicate block) and sets the
// column's key field to its root in memory. The root block.
int32_t create_key(Engine& e, int column);

// The key value of a column in a row's data (`len` bytes). False when the row is too short
// to hold the column (a damaged row: no key entry is made for it).
bool column_key_value(const ColumnLayout& c, const uint8_t* row, size_t len, KeyValue* out);
// The key value of a value (a value reference: TEXT/NOTE payload after the length word).
KeyValue value_key_value(const uint8_t* value_ref);

// One open key of a column, flushed when released (unless the program is ending through an
// error). A key whose root path needs a fifth descent does not open (error code -2).
class OpenKey {
 public:
  OpenKey(Engine& e, int column, KeyUse use, bool writable = true);
  ~OpenKey() noexcept(false);
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  bool ok() const { return tree_.is_open(); }
  int column() const { return column_; }
  KeyTree& tree() { return tree_; }
  void flush();
  // The database closed under the key: it is released without a write.
  void forget() { writable_ = false; }

 private:
  int column_;
  EngineKeyDevice dev_;
  KeyTree tree_;
  bool writable_;
};

// The keys of one table kept open across the row operations of one command, with the caches
// of that use. While the hold lasts, the key maintenance of the table's appends, deletes and
// rewrites goes to these keys (blocks are written as their buffers rotate, in the tree's
// crash-safe order) instead of opening and flushing every key for every row; key_lookup
// searches a held key as it stands in memory, key_scan_open flushes it before it reads. The
// hold flushes its keys when it ends without an error unwinding through it (as OpenKey
// does); a fatal error while it writes passes out of the hold's destructor, so keep a hold as
// a local of the command (not inside a holder whose destructor cannot pass an exception on),
// and end it before the command ends. A column already held by another hold is left to that hold.
class KeyHold {
 public:
  // hold false: nothing is held (the row operations open their keys one row at a time).
  KeyHold(Engine& e, int table, bool hold = true);
  ~KeyHold() noexcept(false);
  KeyHold(const KeyHold&) = delete;
  KeyHold& operator=(const KeyHold&) = delete;

  // Writes what the held keys have changed; they stay held.
  void flush();
  size_t size() const { return keys_.size(); }

 private:
  Engine& e_;
  std::vector<std::unique_ptr<OpenKey>> keys_;
};

// The held key of a column, or nullptr.
OpenKey* held_key(Engine& e, int column);

// Every row position held under kv in the column's key (deleted records skipped), appended
// to `out`. The number found; 0 too when the column has no key.
size_t key_lookup(Engine& e, int column, KeyValue kv, std::vector<int32_t>& out);

// Repeated lookups in one column's key within one read (a view level looked up once per row
// of the levels before it): the tree stays open between lookups with the blocks it read
// cached, for as long as nothing writes the key file and the root stands. In multi-user mode
// (another user's writes are not seen) and for a held key, each lookup is key_lookup's.
class KeyLookups {
 public:
  KeyLookups(Engine& e, int column) : e_(e), column_(column) {}
  size_t lookup(KeyValue kv, std::vector<int32_t>& out);

 private:
  Engine& e_;
  int column_;
  uint64_t writes_ = 0;
  int32_t root_ = 0;
  std::unique_ptr<EngineKeyDevice> dev_;
  std::unique_ptr<KeyTree> tree_;
};

// A range scan along the column's key (kgab).
struct KeyRangeScan {
  int column = -1;
  std::unique_ptr<EngineKeyDevice> dev;
  std::unique_ptr<KeyScan> scan;
};
// `lower` / `upper` equal to kKeySentinel: no bound. Null when the column has no key.
std::unique_ptr<KeyRangeScan> key_scan_open(Engine& e, int column, bool descending, KeyValue lower,
                                            KeyValue upper, bool lower_inclusive, bool upper_inclusive);
// 1 and the next row position, or -1 at the end.
int key_scan_next(KeyRangeScan& s, int32_t* pos);

// BUILD KEY after its checks: a new key for the column from every live row of the table.
// The column gets the new key only when it is complete: an interruption (the keyboard poll
// every 50 rows) leaves the column as it was. 1 built, 0 interrupted.
int build_key(Engine& e, int table, int column);
// The blocks of that key, written completely and named by nothing yet: its root, or 0 when
// the keyboard poll interrupted it.
int32_t build_key_blocks(Engine& e, int table, int column);

// A new key of a column built from the live rows of `t` (the column laid out as given),
// recorded nowhere: its root, or 0 when the poll (every 50 rows, when `poll`) interrupted it.
// Rows built beside a table's old ones get their keys before the catalog names them.
int32_t build_key_detached(Engine& e, const TableInfo& t, const ColumnLayout& column, bool poll);

// PACK and RELOAD: the key end goes back to 0 and every keyed column of every table gets a
// new key from its table's live rows, in catalog order ("Reloading keys for ..."). Until its
// key is rebuilt a column is recorded without one, so a stop midway leaves no key pointing
// into blocks being reused.
void rebuild_all_keys(Engine& e);

}  // namespace zent
