/*
 * Turns the raw bytes of a block directory into a BlockDir and back, and finds entries in it by
 * name. parse_block_dir fills a directory and has check_header, check_entries and check_chains
 * accept it in turn, so lookups can rely on members standing behind their module and on hashed
 * entries hanging on the chain of their bucket. find_hashed walks one chain; find_block uses it to
 * reach a module and scans forward from there. Links are entry indexes, so after entries are
 * added, moved or renamed rebuild_hash_chains must run before the next lookup.
 */
#include "program/block_dir.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"

namespace zent {

namespace {

constexpr size_t kEntriesOffset = kDirHeaderSize;
// The 64 heads take two bytes each, 40 + 128 = 168, so the first entry starts right behind them.
constexpr size_t kHashHeadsOffset = 40;
// Has to agree with the mask 63 in block_name_hash, whose result indexes arrays of this size.
constexpr int kBuckets = 64;

bool is_hashed_type(uint8_t t) {
  return t == BLK_MODULE || t == BLK_FUNCTION || t == BLK_NATIVE_FN || t == BLK_NATIVE_PROC;
}
bool is_member_type(uint8_t t) { return t == BLK_PROC || t == BLK_SCREEN || t == BLK_MENU; }
bool is_builtin_type(uint8_t t) { return t == BLK_NATIVE_FN || t == BLK_NATIVE_PROC; }

std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // Quotes and backslashes are escaped too, since describe puts the result between quotes: a
    // line feed becomes \x0A and a quote \x22.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

const char* type_name(uint8_t t) {
  switch (t) {
    case BLK_MODULE: return "module";
    case BLK_PROC: return "procedure";
    case BLK_FUNCTION: return "function";
    case BLK_SCREEN: return "screen";
    case BLK_MENU: return "menu";
    case BLK_NATIVE_FN: return "built-in function";
    case BLK_NATIVE_PROC: return "built-in command";
    default: return "entry";
  }
}

// "entry 5 (screen "HELP")"
std::string describe(const BlockDir& d, size_t i) {
  const BlockEntry& e = d.entries[i];
  return "entry " + std::to_string(i) + " (" + type_name(e.type) + " \"" + printable(e.name_str()) + "\")";
}

bool fail(std::string& error, const std::string& msg) {
  error = "block directory: " + msg;
  return false;
}

// The name as stored: at most 13 bytes, up to the terminator.
std::string_view stored_name(const BlockEntry& e) {
  const char* p = reinterpret_cast<const char*>(e.name.data());
  size_t n = 0;
  while (n < kBlockNameField && p[n] != 0) ++n;
  return std::string_view(p, n);
}

bool name_equals(const BlockEntry& e, std::string_view name) { return stored_name(e) == name; }

bool is_terminator(const BlockEntry& e) {
  return e.type == BLK_MODULE && stored_name(e).empty();
}

bool check_header(const BlockDir& d, std::string& error) {
  const DirHeader& h = d.header;
  if (std::memchr(h.app_name.data(), 0, h.app_name.size()) == nullptr)
    return fail(error, "the application name is not NUL-terminated within 14 bytes");
  if (h.max_num_vars == 0) return fail(error, "max_num_vars is 0");
  if (h.max_text_vars == 0) return fail(error, "max_text_vars is 0");
  if (h.text_heap_size == 0) return fail(error, "text_heap_size is 0");
  if (h.temp_area_size == 0) return fail(error, "temp_area_size is 0");
  return true;
}

// Types, names, the module sequence, member ranges and the order of the kinds of entries.
bool check_entries(const BlockDir& d, uint64_t code_file_size, std::string& error) {
  const DirHeader& h = d.header;
  const size_t k = d.entries.size();
  const BlockEntry& first = d.entries[0];
  if (first.type != BLK_MODULE || stored_name(first).empty())
    return fail(error, "entry 0 is not the start module");
  if (first.addr != 0) return fail(error, describe(d, 0) + ": the start module does not lie at addr 0");
  if (first.size != h.start_block_size)
    return fail(error, describe(d, 0) + ": size " + std::to_string(first.size) +
                           " differs from start_block_size " + std::to_string(h.start_block_size));

  int module = -1;          // the real module whose members may follow
  int terminator = -1;      // index of the terminator entry
  bool builtins = false;    // a built-in entry has been seen
  uint64_t module_end = 0;  // end of the last real module in the code file
  for (size_t i = 0; i < k; ++i) {
    const BlockEntry& e = d.entries[i];
    if (std::memchr(e.name.data(), 0, kBlockNameField) == nullptr)
      return fail(error, "entry " + std::to_string(i) + ": name is not NUL-terminated within 13 bytes");
    const bool known = e.type == BLK_MODULE || is_member_type(e.type) || e.type == BLK_FUNCTION ||
                       is_builtin_type(e.type);
    if (!known)
      return fail(error, "entry " + std::to_string(i) + ": unknown block type " + std::to_string(e.type));
    if (!is_terminator(e) && stored_name(e).empty())
      return fail(error, "entry " + std::to_string(i) + ": empty name");
    // The terminator is of module type, so it too has to come before the first built-in.
    if (builtins && !is_builtin_type(e.type))
      return fail(error, describe(d, i) + ": follows a built-in entry (built-in entries come last)");

    if (is_builtin_type(e.type)) {
      // A built-in owns no bytes of the code file, so its addr is not examined and the range
      // checks below are skipped.
      builtins = true;
      if (e.size != 0) return fail(error, describe(d, i) + ": a built-in entry has size " + std::to_string(e.size));
      continue;
    }
    // Added in 64 bits: addr 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass the
    // file size test.
    const uint64_t end = uint64_t(e.addr) + e.size;
    if (e.addr % 16 != 0 || e.size % 16 != 0)
      return fail(error, describe(d, i) + ": addr " + hex(e.addr) + " or size " + std::to_string(e.size) +
                             " is not a multiple of 16");
    if (end > code_file_size)
      return fail(error, describe(d, i) + ": ends at " + hex(uint32_t(end)) + ", beyond the code file (" +
                             std::to_string(code_file_size) + " bytes)");

    if (e.type == BLK_MODULE) {
      if (terminator >= 0)
        return fail(error, describe(d, i) + ": a module after the terminator entry " + std::to_string(terminator));
      // Modules lie back to back in entry order: after one at 0 of size 0x200 the next must have
      // addr 0x200. The terminator obeys this as well, so its addr is the end of the last module.
      if (e.addr != module_end)
        return fail(error, describe(d, i) + ": addr " + hex(e.addr) + " does not follow the previous module (" +
                               hex(uint32_t(module_end)) + ")");
      if (is_terminator(e)) {
        if (e.size != 0) return fail(error, describe(d, i) + ": the terminator entry has size " + std::to_string(e.size));
        terminator = int(i);
        // Without a current module, a member entry after this point is refused; functions and
        // built-ins may still follow.
        module = -1;
        continue;
      }
      if (e.size == 0) return fail(error, describe(d, i) + ": a module of size 0");
      if (e.size > h.max_block_size)
        return fail(error, describe(d, i) + ": size " + std::to_string(e.size) + " exceeds max_block_size " +
                               std::to_string(h.max_block_size));
      module = int(i);
      module_end = end;
      continue;
    }
    if (e.type == BLK_FUNCTION) {
      // A function entry is a second name for a module's bytes, so a module of the same name must
      // exist with equal addr and size. All entries are searched, since the module may stand
      // before or after it. The function changes neither module nor module_end, so members may go
      // on behind it.
      int m = -1;
      for (size_t j = 0; j < k && m < 0; ++j)
        if (d.entries[j].type == BLK_MODULE && name_equals(d.entries[j], stored_name(e))) m = int(j);
      if (m < 0) return fail(error, describe(d, i) + ": no module of that name");
      if (d.entries[m].addr != e.addr || d.entries[m].size != e.size)
        return fail(error, describe(d, i) + ": addr and size differ from those of its module, " + describe(d, m));
      continue;
    }
    // A member: inside the byte range of the module it follows.
    if (module < 0)
      return fail(error, describe(d, i) + ": a member entry that follows no module (after the terminator)");
    const BlockEntry& m = d.entries[module];
    if (e.addr < m.addr || end > uint64_t(m.addr) + m.size)
      return fail(error, describe(d, i) + ": [" + hex(e.addr) + ", " + hex(uint32_t(end)) +
                             ") lies outside its module, " + describe(d, module) + " [" + hex(m.addr) + ", " +
                             hex(m.addr + m.size) + ")");
  }
  if (terminator < 0) return fail(error, "no terminator entry (a module with an empty name and size 0)");
  return true;
}

// Heads and links in range, chains that end, every hashed entry on its own bucket's chain.
bool check_chains(const BlockDir& d, std::string& error) {
  const int k = int(d.entries.size());
  std::vector<int> bucket_of(size_t(k), -1);  // the chain that reached each entry
  for (int b = 0; b < kBuckets; ++b) {
    int idx = d.header.hash_heads[b];
    if (idx < -1 || idx >= k)
      return fail(error, "hash head " + std::to_string(b) + " = " + std::to_string(idx) + " is out of range");
    int prev = -1;
    while (idx >= 0) {
      // Each entry may be reached once over all chains, which also guarantees that the walk ends:
      // with 5 linked to 9 and 9 back to 5, the third step finds 5 marked and stops.
      if (bucket_of[idx] >= 0)
        return fail(error, "hash chain " + std::to_string(b) + " reaches " + describe(d, size_t(idx)) +
                               " a second time (a cycle or joined chains)");
      bucket_of[idx] = b;
      const BlockEntry& e = d.entries[idx];
      if (!is_hashed_type(e.type))
        return fail(error, describe(d, size_t(idx)) + " is on hash chain " + std::to_string(b) +
                               " but its type is not hashed");
      const uint8_t hb = block_name_hash(stored_name(e));
      // find_hashed looks only in the bucket its name hashes to, so an entry on another chain
      // could not be found.
      if (hb != b)
        return fail(error, describe(d, size_t(idx)) + " is on hash chain " + std::to_string(b) +
                               " but its name hashes to bucket " + std::to_string(hb));
      prev = idx;
      idx = e.next;
      // Tested before the loop uses it as an index; -1 is the normal end of a chain.
      if (idx < -1 || idx >= k)
        return fail(error, describe(d, size_t(prev)) + ": next = " + std::to_string(idx) + " is out of range");
    }
  }
  for (int i = 0; i < k; ++i) {
    const BlockEntry& e = d.entries[i];
    // Covers the entries no chain reached as well, such as procedures and screens, whose links the
    // walk above does not follow.
    if (e.next < -1 || e.next >= k)
      return fail(error, describe(d, size_t(i)) + ": next = " + std::to_string(e.next) + " is out of range");
    // The terminator's empty name is never looked up; it may stand on a chain or not.
    if (is_hashed_type(e.type) && !is_terminator(e) && bucket_of[i] < 0)
      return fail(error, describe(d, size_t(i)) + " is not on the hash chain of its bucket " +
                             std::to_string(block_name_hash(stored_name(e))));
  }
  return true;
}

}  // namespace

std::string BlockEntry::name_str() const { return std::string(stored_name(*this)); }

uint8_t block_name_hash(std::string_view name) {
  // Wrapping at 16 bits cannot change the bucket, as 65536 is a multiple of 64. "A" is 65 and
  // gives bucket 1, "a" is 97 and gives 33: the hash, like name_equals, tells upper from lower
  // case.
  uint16_t sum = 0;
  for (unsigned char c : name) sum = uint16_t(sum + c);
  return uint8_t(sum & 63);
}

bool parse_block_dir(const std::vector<uint8_t>& bytes, uint64_t code_file_size, BlockDir& out,
                     std::string& error) {
  const size_t n = bytes.size();
  // The first test keeps the subtraction from wrapping below zero. A directory of 212 bytes holds
  // (212 - 168) / 22 = 2 entries, the least accepted.
  if (n < kEntriesOffset || (n - kEntriesOffset) % kBlockEntrySize != 0)
    return fail(error, "size " + std::to_string(n) + " is not 168 + 22 * k bytes");
  const size_t k = (n - kEntriesOffset) / kBlockEntrySize;
  if (k < 2) return fail(error, std::to_string(k) + " entries; at least the start module and the terminator are needed");
  if (k > 32767) return fail(error, std::to_string(k) + " entries exceed what the 16-bit links can reach");

  BlockDir d;
  const uint8_t* p = bytes.data();
  std::memcpy(d.header.app_name.data(), p, 14);
  d.header.code_mode = p[14];
  d.header.copy_text = p[15];
  d.header.max_num_vars = rd16(p + 16);
  d.header.max_text_vars = rd16(p + 18);
  d.header.text_heap_size = rd16(p + 20);
  d.header.temp_area_size = rd16(p + 22);
  d.header.mem_reserve = rd32(p + 24);
  d.header.max_block_size = rd16(p + 28);
  d.header.start_block_size = rd16(p + 30);
  std::memcpy(d.header.reserved.data(), p + 32, 8);
  for (int b = 0; b < kBuckets; ++b) d.header.hash_heads[b] = rd16s(p + kHashHeadsOffset + 2 * b);
  d.entries.resize(k);
  for (size_t i = 0; i < k; ++i) {
    const uint8_t* q = p + kEntriesOffset + i * kBlockEntrySize;
    BlockEntry& e = d.entries[i];
    e.type = q[0];
    std::memcpy(e.name.data(), q + 1, kBlockNameField);
    e.addr = rd32(q + 14);
    e.size = rd16(q + 18);
    e.next = rd16s(q + 20);
  }
  if (!check_header(d, error) || !check_entries(d, code_file_size, error) || !check_chains(d, error))
    return false;
  out = std::move(d);
  return true;
}

// Writes the fields at the offsets parse_block_dir reads, including the reserved bytes and
// whatever follows a name's terminator, so a parsed directory comes back unchanged. Nothing is
// validated, and last_found is not part of the stored form.
std::vector<uint8_t> serialize_block_dir(const BlockDir& dir) {
  std::vector<uint8_t> b(kEntriesOffset + kBlockEntrySize * dir.entries.size(), 0);
  uint8_t* p = b.data();
  const DirHeader& h = dir.header;
  std::memcpy(p, h.app_name.data(), 14);
  p[14] = h.code_mode;
  p[15] = h.copy_text;
  wr16(p + 16, h.max_num_vars);
  wr16(p + 18, h.max_text_vars);
  wr16(p + 20, h.text_heap_size);
  wr16(p + 22, h.temp_area_size);
  wr32(p + 24, h.mem_reserve);
  wr16(p + 28, h.max_block_size);
  wr16(p + 30, h.start_block_size);
  std::memcpy(p + 32, h.reserved.data(), 8);
  for (int i = 0; i < kBuckets; ++i) wr16(p + kHashHeadsOffset + 2 * i, uint16_t(h.hash_heads[i]));
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    uint8_t* q = p + kEntriesOffset + i * kBlockEntrySize;
    const BlockEntry& e = dir.entries[i];
    q[0] = e.type;
    std::memcpy(q + 1, e.name.data(), kBlockNameField);
    wr32(q + 14, e.addr);
    wr16(q + 18, e.size);
    wr16(q + 20, uint16_t(e.next));
  }
  return b;
}

// Appends each hashed entry at the end of its bucket's chain in a single pass. With entries 0, 3
// and 7 in one bucket the head becomes 0, and the links run 0 to 3 to 7 to -1. Indexes are stored
// in 16 signed bits, so the directory must keep to the 32767 entries parse_block_dir allows.
void rebuild_hash_chains(BlockDir& dir) {
  dir.header.hash_heads.fill(-1);
  std::array<int, kBuckets> tail;
  tail.fill(-1);
  for (size_t i = 0; i < dir.entries.size(); ++i) {
    BlockEntry& e = dir.entries[i];
    // Cannot undo a link already made: links are written into earlier entries only, when a later
    // one joins their chain.
    e.next = -1;
    if (!is_hashed_type(e.type) || is_terminator(e)) continue;
    const uint8_t b = block_name_hash(stored_name(e));
    if (tail[b] < 0) dir.header.hash_heads[b] = int16_t(i);
    else dir.entries[size_t(tail[b])].next = int16_t(i);
    tail[b] = int(i);
  }
}

int find_hashed(const BlockDir& dir, std::string_view name, uint8_t type) {
  const int k = int(dir.entries.size());
  int idx = dir.header.hash_heads[block_name_hash(name)];
  // Bounded walk: a directory is validated on loading, but a chain is never trusted to end.
  for (int steps = 0; idx >= 0 && idx < k && steps <= k; ++steps) {
    const BlockEntry& e = dir.entries[size_t(idx)];
    // The type has to match as well, because a function shares its name, and so its bucket, with
    // its module.
    if (e.type == type && name_equals(e, name)) return idx;
    idx = e.next;
  }
  return -1;
}

int find_block(BlockDir& dir, uint8_t type, std::string_view name, std::string_view module) {
  // For a module, a given module argument wins over name: type BLK_MODULE with name "B" and module
  // "A" looks for A.
  std::string_view module_name = module.empty() && type == BLK_MODULE ? name : module;
  if (module_name.empty()) return -1;
  const int m = find_hashed(dir, module_name, BLK_MODULE);
  if (m < 0) return -1;
  if (type == BLK_MODULE) {
    dir.last_found = m;
    return m;
  }
  // Members follow their module in entry order, so the scan needs no hash, and the same screen
  // name can occur under two modules.
  for (size_t i = size_t(m) + 1; i < dir.entries.size(); ++i) {
    const BlockEntry& e = dir.entries[i];
    if (e.type == BLK_MODULE) break;  // the next module, or the terminator, ends the members
    if (e.type == type && name_equals(e, name)) {
      dir.last_found = int(i);
      return int(i);
    }
  }
  // A miss leaves last_found as it was.
  return -1;
}

}  // namespace zent
