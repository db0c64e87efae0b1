// The block directory: header, hash heads and entries of the application's blocks.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

enum BlockType : uint8_t {
  BLK_MODULE = 1,
  BLK_PROC = 2,
  BLK_FUNCTION = 4,
  BLK_SCREEN = 8,
  BLK_MENU = 16,
  BLK_NATIVE_FN = 32,
  BLK_NATIVE_PROC = 64,
};

constexpr size_t kDirHeaderSize = 168;  // 40-byte header and 64 hash heads
constexpr size_t kBlockEntrySize = 22;
constexpr size_t kBlockNameField = 13;

struct DirHeader {
  std::array<uint8_t, 14> app_name{};
  uint8_t code_mode = 1;
  uint8_t copy_text = 1;
  uint16_t max_num_vars = 128;
  uint16_t max_text_vars = 350;
  uint16_t text_heap_size = 3000;
  uint16_t temp_area_size = 4000;
  uint32_t mem_reserve = 16000;
  uint16_t max_block_size = 0;
  uint16_t start_block_size = 0;
  std::array<uint8_t, 8> reserved{};  // not significant; kept so that a directory re-serializes exactly
  std::array<int16_t, 64> hash_heads{};
};

struct BlockEntry {
  uint8_t type = 0;
  std::array<uint8_t, kBlockNameField> name{};  // NUL-terminated; bytes after it not significant
  uint32_t addr = 0;
  uint16_t size = 0;
  int16_t next = -1;

  std::string name_str() const;  // up to the terminator or the field's end
};

struct BlockDir {
  DirHeader header;
  std::vector<BlockEntry> entries;
  int last_found = -1;  // index of the last entry found
};

// Bucket of a name: the byte sum in 16 bits, low six bits.
uint8_t block_name_hash(std::string_view name);

// Parses and fully validates a directory against the code file's size: sizes, the module
// sequence, member ranges, names, the order of the kinds of entries, hash heads and chains.
// On failure returns false with a message naming the entry in `error`; `out` is untouched.
bool parse_block_dir(const std::vector<uint8_t>& bytes, uint64_t code_file_size, BlockDir& out,
                     std::string& error);

// The directory byte for byte, with hash heads and chains as stored in `dir`.
std::vector<uint8_t> serialize_block_dir(const BlockDir& dir);

// Rebuilds hash heads and chains for the hashed types (1, 4, 32, 64) in entry order;
// the terminator (empty name, never looked up) is left off the chains.
void rebuild_hash_chains(BlockDir& dir);

// Entry of exactly `type` named `name` through its hash chain, or -1.
int find_hashed(const BlockDir& dir, std::string_view name, uint8_t type);

// Module by hash; for other types a scan of the module's members, ending at the next
// module entry (or the terminator). For type 1 the module is `module`, or `name` when
// `module` is empty; other types need a module (none given: -1). Remembers last_found.
int find_block(BlockDir& dir, uint8_t type, std::string_view name, std::string_view module);

}  // namespace zent
