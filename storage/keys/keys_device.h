// The block store a key tree works on: the key file of the open database, or a file in memory
// (tests, fuzzing). Block n (n >= 1) lies at byte (n - 1) * 512.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zent {

class KeyDevice {
 public:
  virtual ~KeyDevice() = default;

  // 512 bytes of block n; a block outside the file does not return.
  virtual void read_block(int32_t block, uint8_t* out) = 0;
  virtual void write_block(int32_t block, const uint8_t* data) = 0;
  // Takes `count` new blocks at the key end; returns the number of the first.
  virtual int32_t allocate_blocks(int count) = 0;
  // Blocks in use (key end / 512): every valid block number lies in 1..block_count().
  virtual int32_t block_count() = 0;
  // Called by a flush: the key end reaches the header (single-user mode).
  virtual void save_key_end() {}
  // The key got a new root block: called after the new root is written and before the old
  // root is rewritten, so that whoever records the root can make it durable in between.
  virtual void root_changed(int32_t root) { (void)root; }
  // Error codes the tree reports (-2: a fifth descent, -3: a fifth inner level).
  virtual void set_error_code(int code) { (void)code; }
  // The structure read from the file is impossible (a child outside the file, a node without
  // its last entry, a chain that loops). Must not return.
  [[noreturn]] virtual void damaged(const char* what) = 0;
  // A consistency failure: "Assertion failed: <check>, file <source>, line <line>". Must not return.
  [[noreturn]] virtual void assertion(const char* check, const char* source, int line) = 0;
};

// What the in-memory device throws.
struct KeyDamaged : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct KeyAssertion : std::runtime_error {
  KeyAssertion(const std::string& check, const std::string& source, int line)
      : std::runtime_error("Assertion failed: " + check + ", file " + source + ", line " +
                           std::to_string(line)) {}
};

// The calls above for code that must not go on when the device returns after all.
[[noreturn]] inline void key_damaged(KeyDevice& dev, const char* what) {
  dev.damaged(what);
  throw KeyDamaged(what);
}
[[noreturn]] inline void key_assertion(KeyDevice& dev, const char* check, const char* source, int line) {
  dev.assertion(check, source, line);
  throw KeyAssertion(check, source, line);
}

// Holds the blocks written through it in memory until commit() writes them to the base
// device in ascending block order. For a key that nothing points at yet (a key being built):
// its blocks reach the file once each instead of at every eviction. Only blocks allocated
// after the overlay was made are held; others are written through.
class OverlayKeyDevice : public KeyDevice {
 public:
  // `limit`: blocks held before they are committed on their own.
  explicit OverlayKeyDevice(KeyDevice& base, size_t limit = 65536)
      : base_(base), limit_(limit), first_(base.block_count() + 1) {}

  void read_block(int32_t block, uint8_t* out) override;
  void write_block(int32_t block, const uint8_t* data) override;
  int32_t allocate_blocks(int count) override { return base_.allocate_blocks(count); }
  int32_t block_count() override { return base_.block_count(); }
  void save_key_end() override { base_.save_key_end(); }
  void root_changed(int32_t root) override { base_.root_changed(root); }
  void set_error_code(int code) override { base_.set_error_code(code); }
  [[noreturn]] void damaged(const char* what) override { key_damaged(base_, what); }
  [[noreturn]] void assertion(const char* check, const char* source, int line) override {
    key_assertion(base_, check, source, line);
  }
  void commit();
  size_t held() const { return held_; }

 private:
  KeyDevice& base_;
  size_t limit_;
  int32_t first_;              // blocks from here on are held
  std::vector<uint8_t> data_;  // 512 bytes per block from first_
  std::vector<bool> present_;
  size_t held_ = 0;
};

// A key file held in memory; `bytes` is the file, `key_end` the header counter.
class MemoryKeyDevice : public KeyDevice {
 public:
  std::vector<uint8_t> bytes;
  uint32_t key_end = 0;
  int last_error_code = 0;
  long reads = 0, writes = 0;
  std::vector<int32_t> write_log;  // block numbers in the order written
  std::vector<int32_t> roots;      // every root_changed

  void read_block(int32_t block, uint8_t* out) override;
  void write_block(int32_t block, const uint8_t* data) override;
  int32_t allocate_blocks(int count) override;
  int32_t block_count() override { return int32_t(key_end / 512); }
  void root_changed(int32_t root) override { roots.push_back(root); }
  void set_error_code(int code) override { last_error_code = code; }
  [[noreturn]] void damaged(const char* what) override;
  [[noreturn]] void assertion(const char* check, const char* source, int line) override;
};

}  // namespace zent
