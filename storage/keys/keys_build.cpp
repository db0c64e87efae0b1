// BUILD KEY and the rebuild of every key (PACK, RELOAD).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/message_display.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/db_files.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"

namespace zent {

namespace {

constexpr int kPollRows = 50;

const ColumnLayout* layout_of(const TableLayout& l, int column) {
  for (const auto& c : l.columns)
    if (c.column == column) return &c;
  return nullptr;
}

// The key file for a key being built: in single-user mode the blocks it takes are counted
// here and the key end reaches the header once, just before the first of them is written
// (so the header always covers every block on the file). In multi-user mode every block is
// taken from the file's counter under the lock, as usual.
class BuildKeyDevice : public KeyDevice {
 public:
  explicit BuildKeyDevice(Engine& e) : e_(e), file_(e, -1), defer_(!e.storage.multi_user) {}

  void read_block(int32_t block, uint8_t* out) override {
    if (block >= run_first_ && block < run_first_ + run_blocks()) {
      std::memcpy(out, run_.data() + size_t(block - run_first_) * kKeyBlockSize, kKeyBlockSize);
      return;
    }
    file_.read_block(block, out);
  }
  // Consecutive blocks (a commit writes them in ascending order) reach the file in one write.
  void write_block(int32_t block, const uint8_t* data) override {
    publish_key_end();
    if (block >= run_first_ && block < run_first_ + run_blocks()) {
      std::memcpy(run_.data() + size_t(block - run_first_) * kKeyBlockSize, data, kKeyBlockSize);
      return;
    }
    if (block != run_first_ + run_blocks() || run_blocks() == kRunBlocks) {
      write_run();
      run_first_ = block;
    }
    run_.insert(run_.end(), data, data + kKeyBlockSize);
  }
  int32_t allocate_blocks(int count) override {
    if (!defer_) {
      // Shared: blocks are taken from the counter on disk under the lock, many at a time.
      if (pool_left_ < count) {
        fill_pool();
        pool_left_ = std::max(count, kPoolBlocks);
        pool_first_ = file_.allocate_blocks(pool_left_);
      }
      pool_left_ -= count;
      pool_first_ += count;
      return pool_first_ - count;
    }
    if (int64_t(key_end(e_.storage)) + (int64_t(taken_) + count) * kKeyBlockSize >= INT32_MAX) {
      publish_key_end();
      return file_.allocate_blocks(count);  // the counter's own limit check
    }
    const int32_t first = block_count() + 1;
    taken_ += count;
    return first;
  }
  int32_t block_count() override { return file_.block_count() + taken_; }
  void set_error_code(int code) override { file_.set_error_code(code); }
  [[noreturn]] void damaged(const char* what) override { key_damaged(file_, what); }
  [[noreturn]] void assertion(const char* check, const char* source, int line) override {
    key_assertion(file_, check, source, line);
  }

  void publish_key_end() {
    if (taken_ == 0) return;
    bump_counter(e_, kHdrKeyEnd, taken_ * kKeyBlockSize);
    taken_ = 0;
  }
  // Blocks taken but not used are written as zeros, so the file covers the key end.
  void fill_pool() {
    static const uint8_t zeros[kKeyBlockSize] = {};
    while (pool_left_ > 0) {
      --pool_left_;
      write_block(pool_first_++, zeros);
    }
  }
  // The end of the build: every block taken reaches the file.
  void finish() {
    fill_pool();
    write_run();
  }
  // Writes the blocks still gathered.
  void write_run() {
    if (!run_.empty())
      db_write(e_, DbFile::Keys, uint32_t(run_first_ - 1) * kKeyBlockSize, run_.data(), run_.size());
    run_.clear();
  }

 private:
  static constexpr int32_t kRunBlocks = 256;
  static constexpr int kPoolBlocks = 64;

  int32_t run_blocks() const { return int32_t(run_.size() / kKeyBlockSize); }

  Engine& e_;
  EngineKeyDevice file_;
  bool defer_;
  int32_t taken_ = 0;  // blocks taken beyond the key end in the header
  int32_t pool_first_ = 0;  // shared: blocks taken from the counter, not yet handed out
  int pool_left_ = 0;
  int32_t run_first_ = 0;
  std::vector<uint8_t> run_;  // blocks from run_first_ not yet written
};

// The rows read but not yet inserted, oldest first.
class InsertQueue {
 public:
  void push(KeyTree& tree, KeyValue kv, int32_t pos) {
    Pending& slot = ring_[(head_ + count_) % kAhead];
    if (count_ == kAhead) {
      tree.insert(ring_[head_].kv, ring_[head_].pos);
      head_ = (head_ + 1) % kAhead;
    } else {
      ++count_;
    }
    slot = {kv, pos};
  }
  void drain(KeyTree& tree) {
    for (; count_ > 0; --count_, head_ = (head_ + 1) % kAhead) tree.insert(ring_[head_].kv, ring_[head_].pos);
  }

 private:
  static constexpr size_t kAhead = 16;
  struct Pending {
    KeyValue kv;
    int32_t pos;
  };
  std::array<Pending, kAhead> ring_{};
  size_t head_ = 0, count_ = 0;
};

// A new key holding every live row of the table, written completely before anything names
// it. Its root, or 0 when the keyboard poll (every 50 rows, when `poll`) interrupted it.
int32_t build_detached(Engine& e, const TableInfo& t, const ColumnLayout* col, int type, bool poll) {
  // Nothing names the new key until it is complete, so its blocks are held in memory and
  // written once each, in block order, at the end.
  BuildKeyDevice file(e);
  OverlayKeyDevice dev(file);
  const int32_t root = create_key_blocks(dev);
  KeyTree tree(dev, col ? col->type : type, KeyUse::Build, true);
  tree.open(root);
  if (col && t.row_count > 0 && t.first_row > 0) {
    auto cursor = std::make_unique<RowCursor>();
    scan_open(e, *cursor, t);
    long rows = 0;
    // Rows are inserted in row order, a few rows after they are read: the leaf a row goes to
    // is asked for while the rows before it are inserted, so that it is in the processor's
    // cache by then (a large key's leaves are far more than the cache holds).
    InsertQueue queue;
    while (scan_next(e, *cursor) == 1) {
      KeyValue kv;
      if (column_key_value(*col, cursor->record + kRowHeaderSize, cursor->length, &kv)) {
        tree.prefetch(kv);
        queue.push(tree, kv, cursor->current);
      }
      if (poll && ++rows % kPollRows == 0 && abort_prompt(e)) {
        dev.commit();  // unused space, but inside the file like all space below the key end
        file.publish_key_end();
        file.finish();
        return 0;
      }
    }
    queue.drain(tree);
  }
  tree.flush();
  dev.commit();
  file.publish_key_end();
  file.finish();
  return tree.root();
}

int32_t build_detached(Engine& e, int table, int column, bool poll) {
  const TableLayout layout = table_layout(e, table);
  return build_detached(e, table_info_load(e, table), layout_of(layout, column),
                        cd_data_type(column_def(e.storage, column)), poll);
}

}  // namespace

int32_t build_key_detached(Engine& e, const TableInfo& t, const ColumnLayout& column, bool poll) {
  return build_detached(e, t, &column, column.type, poll);
}

int32_t build_key_blocks(Engine& e, int table, int column) {
  return build_detached(e, table, column, true);
}

int build_key(Engine& e, int table, int column) {
  const int32_t root = build_key_blocks(e, table, column);
  if (root == 0) return 0;  // the column keeps what it had; the blocks taken stay unused
  set_column_key(e, column, root);
  write_column_def(e, column);
  return 1;
}

void rebuild_all_keys(Engine& e) {
  Storage& s = e.storage;
  std::vector<std::pair<int, int>> keyed;  // (table, column) in catalog order
  for (int t = 0; t < table_count(s); ++t) {
    const uint8_t* td = table_def(s, t);
    if (td_row_count(td) == kViewRowCount) continue;
    const int first = td_first_column(td) - 1;
    for (int i = 0; i < td_column_count(td); ++i) {
      const int c = first + i;
      if (c >= 0 && c < column_count(s) && cd_key(column_def(s, c)) > 0) keyed.push_back({t, c});
    }
  }
  // No column may point into blocks that are about to be reused.
  for (const auto& [t, c] : keyed) {
    set_column_key(e, c, 0);
    write_column_def(e, c);
  }
  bump_counter(e, kHdrKeyEnd, -key_end(s));
  for (const auto& [t, c] : keyed) {
    show_note(e, "Reloading keys for " + catalog_name_text(column_def(s, c) + kCdName) + " in " +
                     catalog_name_text(table_def(s, t) + kTdName));
    set_column_key(e, c, build_detached(e, t, c, false));
    write_column_def(e, c);
  }
}

}  // namespace zent
