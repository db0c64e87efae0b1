// The block directory reader: layout, validation of every rule, hash lookup, member scans.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/bytes.h"
#include "program/block_dir.h"

namespace zent {
namespace {

// Copies the name without a terminator, so the zeros behind it have to come from BlockEntry's own
// initial state. The hash link is left for rebuild_hash_chains to set.
BlockEntry entry(uint8_t type, const char* name, uint32_t addr, uint16_t size) {
  BlockEntry e;
  e.type = type;
  std::memcpy(e.name.data(), name, std::strlen(name));
  e.addr = addr;
  e.size = size;
  return e;
}

// ZENT [0,32) with screen TITLE; MAIN [32,80) with screen HELP and function MAIN;
// LAST [80,96); terminator at 96; a function entry for LAST after it; two built-ins.
constexpr uint64_t kCodeSize = 96;
// A directory that keeps the parser's rules; the tests below refer to entries by the indexes noted
// here. Members follow their module and lie inside its range, the header's 48 is the size of MAIN,
// and 32 that of the start module.
BlockDir sample_dir() {
  BlockDir d;
  std::memcpy(d.header.app_name.data(), "ZENT", 4);
  d.header.max_block_size = 48;
  d.header.start_block_size = 32;
  d.entries = {
      entry(BLK_MODULE, "ZENT", 0, 32),      // 0
      entry(BLK_SCREEN, "TITLE", 16, 16),    // 1
      entry(BLK_MODULE, "MAIN", 32, 48),     // 2
      entry(BLK_SCREEN, "HELP", 48, 16),     // 3
      entry(BLK_FUNCTION, "MAIN", 32, 48),   // 4
      entry(BLK_MODULE, "LAST", 80, 16),     // 5
      entry(BLK_MODULE, "", 96, 0),          // 6 terminator
      entry(BLK_FUNCTION, "LAST", 80, 16),   // 7
      entry(BLK_NATIVE_FN, "QXRAND", 0, 0),  // 8
      entry(BLK_NATIVE_PROC, "QXSONG", 0, 0),// 9
  };
  // Must come after the last change to the entries, because the chains link them by index.
  rebuild_hash_chains(d);
  return d;
}

// Builds a new copy on each call, so a test can damage its bytes freely.
std::vector<uint8_t> sample_bytes() { return serialize_block_dir(sample_dir()); }

// Entries begin after the 168 fixed bytes. Within an entry the type is at 0, the name at 1, the
// address at 14, the size at 18 and the next link at 20. The pointer must not be kept across a
// change of the vector's size.
uint8_t* entry_at(std::vector<uint8_t>& b, size_t i) { return b.data() + 168 + 22 * i; }

TEST(BlockDir, LayoutIsReadByteForByteAndWrittenBackIdentically) {
  std::vector<uint8_t> b = sample_bytes();
  ASSERT_EQ(b.size(), 168u + 22 * 10);
  EXPECT_EQ(0, std::memcmp(b.data(), "ZENT\0\0\0\0\0\0\0\0\0\0", 14));
  // sample_dir sets none of the five values from offset 16 to 27, so these are the header's
  // defaults.
  EXPECT_EQ(rd16(b.data() + 16), 128);
  EXPECT_EQ(rd16(b.data() + 18), 350);
  EXPECT_EQ(rd16(b.data() + 20), 3000);
  EXPECT_EQ(rd16(b.data() + 22), 4000);
  EXPECT_EQ(rd32(b.data() + 24), 16000u);
  EXPECT_EQ(rd16(b.data() + 28), 48);
  EXPECT_EQ(rd16(b.data() + 30), 32);
  uint8_t* e3 = entry_at(b, 3);
  EXPECT_EQ(e3[0], BLK_SCREEN);
  EXPECT_EQ(0, std::memcmp(e3 + 1, "HELP", 5));
  EXPECT_EQ(rd32(e3 + 14), 48u);
  EXPECT_EQ(rd16(e3 + 18), 16);

  // Bytes after a name's terminator and in the reserved field are not significant but survive.
  std::memcpy(entry_at(b, 3) + 1 + 5, "JUNK", 4);
  b[33] = 0x5A;
  BlockDir d;
  std::string err;
  ASSERT_TRUE(parse_block_dir(b, kCodeSize, d, err)) << err;
  EXPECT_EQ(d.entries[3].name_str(), "HELP");
  // The junk bytes have to come back too, so the parser must keep whole fields and not just the
  // decoded name.
  EXPECT_EQ(serialize_block_dir(d), b);
  EXPECT_EQ(find_block(d, BLK_SCREEN, "HELP", "MAIN"), 3);
}

TEST(BlockDir, HashIsTheByteSumModulo64) {
  EXPECT_EQ(block_name_hash("DECODE"), 36);  // 420 = 6 * 64 + 36
  EXPECT_EQ(block_name_hash(""), 0);
  EXPECT_EQ(block_name_hash("\xFF\xFF"), (255 * 2) & 63);  // bytes are unsigned
}

TEST(BlockDir, LookupFollowsTheChainToTheWantedTypeAndName) {
  BlockDir d = sample_dir();
  // MAIN is both a module and a function in one bucket; AB/BA collide too.
  d.entries.insert(d.entries.begin() + 6, entry(BLK_MODULE, "AB", 96, 16));
  // The two insertions move the terminator to index 8 and QXRAND to 10, and the code now ends at
  // 96 + 16 + 16 = 128.
  d.entries.insert(d.entries.begin() + 7, entry(BLK_MODULE, "BA", 112, 16));
  d.entries[8].addr = 128;  // terminator
  d.header.max_block_size = 48;
  rebuild_hash_chains(d);
  std::string err;
  BlockDir parsed;
  ASSERT_TRUE(parse_block_dir(serialize_block_dir(d), 128, parsed, err)) << err;
  // Both sum to 131, which falls in bucket 3, so finding BA takes a comparison of names as well as
  // the hash.
  EXPECT_EQ(block_name_hash("AB"), block_name_hash("BA"));
  EXPECT_EQ(find_hashed(parsed, "BA", BLK_MODULE), 7);
  EXPECT_EQ(find_hashed(parsed, "MAIN", BLK_MODULE), 2);
  EXPECT_EQ(find_hashed(parsed, "MAIN", BLK_FUNCTION), 4);
  EXPECT_EQ(find_hashed(parsed, "QXRAND", BLK_NATIVE_FN), 10);
  // The name exists, but as a function; the type is part of the key.
  EXPECT_EQ(find_hashed(parsed, "QXRAND", BLK_NATIVE_PROC), -1);
  EXPECT_EQ(find_hashed(parsed, "main", BLK_MODULE), -1);  // names compare exactly
  EXPECT_EQ(find_hashed(parsed, "MAI", BLK_MODULE), -1);
  EXPECT_EQ(find_hashed(parsed, "", BLK_MODULE), -1);      // the terminator is never found
}

TEST(BlockDir, MemberScanStopsAtTheNextModuleAndAtTheTerminator) {
  BlockDir d = sample_dir();
  EXPECT_EQ(find_block(d, BLK_MODULE, "MAIN", ""), 2);
  // A successful find_block records the index it returns.
  EXPECT_EQ(d.last_found, 2);
  EXPECT_EQ(find_block(d, BLK_SCREEN, "HELP", "MAIN"), 3);
  EXPECT_EQ(d.last_found, 3);
  EXPECT_EQ(find_block(d, BLK_FUNCTION, "MAIN", "MAIN"), 4);
  // HELP belongs to MAIN: the scan of ZENT stops at MAIN's entry.
  EXPECT_EQ(find_block(d, BLK_SCREEN, "HELP", "ZENT"), -1);
  EXPECT_EQ(find_block(d, BLK_SCREEN, "TITLE", "ZENT"), 1);
  // LAST's function entry stands after the terminator: the member scan never reaches it.
  EXPECT_EQ(find_block(d, BLK_FUNCTION, "LAST", "LAST"), -1);
  // The hash chains reach past the terminator, so the entry that the member scan misses is found
  // by name.
  EXPECT_EQ(find_hashed(d, "LAST", BLK_FUNCTION), 7);
  EXPECT_EQ(find_block(d, BLK_SCREEN, "HELP", "NOSUCH"), -1);
  EXPECT_EQ(find_block(d, BLK_SCREEN, "HELP", ""), -1);  // a member lookup needs its module
  // The last find_block that succeeded was the one for TITLE at index 1; the find_hashed call
  // since then has not changed the value either.
  EXPECT_EQ(d.last_found, 1);                             // failures leave it alone
}

// One way to spoil a valid directory. `apply` may change the bytes, or the code size passed with
// them.
struct Corruption {
  const char* what;
  std::function<void(std::vector<uint8_t>&, uint64_t&)> apply;
  const char* message;  // a fragment of the refusal
};

// Clearing the 13 bytes first leaves nothing of the old name. The explicit n allows a name of 13
// characters, which fills the field and has no NUL.
void set_name(std::vector<uint8_t>& b, size_t i, const char* name, size_t n) {
  std::memset(entry_at(b, i) + 1, 0, 13);
  std::memcpy(entry_at(b, i) + 1, name, n);
}

// Re-chains after an edit of the entries so that only the intended rule is broken.
void rechain(std::vector<uint8_t>& b) {
  // Works on the raw bytes, since the parser would refuse a directory that is already damaged.
  // Type and name are copied because the chains depend on them, and just the heads at offset 40
  // and the next links at 20 are written back, so the damage itself stays.
  BlockDir d;
  const size_t k = (b.size() - 168) / 22;
  d.entries.resize(k);
  for (size_t i = 0; i < k; ++i) {
    uint8_t* q = entry_at(b, i);
    d.entries[i].type = q[0];
    std::memcpy(d.entries[i].name.data(), q + 1, 13);
  }
  rebuild_hash_chains(d);
  for (int h = 0; h < 64; ++h) wr16(b.data() + 40 + 2 * h, uint16_t(d.header.hash_heads[size_t(h)]));
  for (size_t i = 0; i < k; ++i) wr16(entry_at(b, i) + 20, uint16_t(d.entries[i].next));
}

// The entries behind move down by one, so their indexes in the chains have to be rebuilt.
void erase_entry(std::vector<uint8_t>& b, size_t i) {
  b.erase(b.begin() + long(168 + 22 * i), b.begin() + long(168 + 22 * (i + 1)));
  rechain(b);
}

void swap_entries(std::vector<uint8_t>& b, size_t i, size_t j) {
  for (size_t k = 0; k < 22; ++k) std::swap(entry_at(b, i)[k], entry_at(b, j)[k]);
  rechain(b);
}

TEST(BlockDir, EveryBrokenRuleIsRefusedWithAMessageNamingIt) {
  // Edits that change a hashed entry's type or name also rechain, or a chain error could hide the
  // rule under test. The rows at the end leave the chains broken, since those are what they test.
  const Corruption cases[] = {
      {"size not 168 + 22k", [](auto& b, auto&) { b.pop_back(); }, "is not 168 + 22 * k"},
      {"shorter than the header", [](auto& b, auto&) { b.resize(100); }, "is not 168 + 22 * k"},
      {"a single entry", [](auto& b, auto&) { b.resize(168 + 22); }, "at least the start module"},
      {"app name unterminated", [](auto& b, auto&) { std::memset(b.data(), 'A', 14); }, "application name"},
      {"temp area 0", [](auto& b, auto&) { wr16(b.data() + 22, 0); }, "temp_area_size is 0"},
      {"text heap 0", [](auto& b, auto&) { wr16(b.data() + 20, 0); }, "text_heap_size is 0"},
      {"no number slots", [](auto& b, auto&) { wr16(b.data() + 16, 0); }, "max_num_vars is 0"},
      {"entry 0 a screen", [](auto& b, auto&) { entry_at(b, 0)[0] = BLK_SCREEN; rechain(b); }, "entry 0 is not the start module"},
      {"start module not at 0", [](auto& b, auto&) { wr32(entry_at(b, 0) + 14, 16); }, "does not lie at addr 0"},
      {"start_block_size differs", [](auto& b, auto&) { wr16(b.data() + 30, 16); }, "start_block_size"},
      {"module gap", [](auto& b, auto&) { wr32(entry_at(b, 2) + 14, 48); }, "entry 2 (module \"MAIN\"): addr 0x30 does not follow"},
      {"size not a paragraph multiple", [](auto& b, auto&) { wr16(entry_at(b, 5) + 18, 8); }, "entry 5 (module \"LAST\"): addr 0x50 or size 8 is not a multiple of 16"},
      {"addr not a paragraph multiple", [](auto& b, auto&) { wr32(entry_at(b, 3) + 14, 40); }, "not a multiple of 16"},
      {"beyond the code file", [](auto&, auto& code) { code = 90; }, "beyond the code file"},
      {"module larger than max_block_size", [](auto& b, auto&) { wr16(b.data() + 28, 32); }, "exceeds max_block_size"},
      {"a named module of size 0", [](auto& b, auto&) {
         // Moving the terminator to 80 as well keeps the addresses contiguous, so no gap is left
         // behind the empty module.
         wr16(entry_at(b, 5) + 18, 0); wr32(entry_at(b, 6) + 14, 80); }, "a module of size 0"},
      {"member outside its module", [](auto& b, auto&) { wr32(entry_at(b, 3) + 14, 16); }, "entry 3 (screen \"HELP\"): [0x10, 0x20) lies outside its module, entry 2 (module \"MAIN\")"},
      {"member running past its module", [](auto& b, auto&) { wr16(entry_at(b, 3) + 18, 48); }, "lies outside its module"},
      {"terminator missing", [](auto& b, auto&) { erase_entry(b, 6); }, "no terminator entry"},
      {"terminator renamed", [](auto& b, auto&) { set_name(b, 6, "END", 3); rechain(b); }, "a module of size 0"},
      {"terminator with a size", [](auto& b, auto& code) { wr16(entry_at(b, 6) + 18, 16); code = 112; }, "the terminator entry has size 16"},
      {"terminator at the wrong place", [](auto& b, auto&) { wr32(entry_at(b, 6) + 14, 80); }, "entry 6 (module \"\"): addr 0x50 does not follow"},
      {"module after the terminator", [](auto& b, auto&) { entry_at(b, 7)[0] = BLK_MODULE; rechain(b); }, "a module after the terminator"},
      {"built-in not last", [](auto& b, auto&) { swap_entries(b, 7, 8); }, "entry 8 (function \"LAST\"): follows a built-in entry"},
      {"built-in with a size", [](auto& b, auto&) { wr16(entry_at(b, 9) + 18, 16); }, "a built-in entry has size 16"},
      {"unknown type", [](auto& b, auto&) { entry_at(b, 3)[0] = 3; }, "entry 3: unknown block type 3"},
      {"name without terminator", [](auto& b, auto&) { set_name(b, 3, "ABCDEFGHIJKLM", 13); }, "entry 3: name is not NUL-terminated within 13 bytes"},
      {"empty member name", [](auto& b, auto&) { set_name(b, 3, "", 0); }, "entry 3: empty name"},
      {"function without its module", [](auto& b, auto&) { set_name(b, 4, "NOPE", 4); rechain(b); }, "entry 4 (function \"NOPE\"): no module of that name"},
      {"function range differs", [](auto& b, auto&) { wr16(entry_at(b, 4) + 18, 32); }, "addr and size differ"},
      {"hash head out of range", [](auto& b, auto&) { wr16(b.data() + 40 + 2 * 5, 10); }, "hash head 5 = 10 is out of range"},
      {"next out of range", [](auto& b, auto&) { wr16(entry_at(b, 3) + 20, uint16_t(-7)); }, "entry 3 (screen \"HELP\"): next = -7 is out of range"},
      {"chain cycle", [](auto& b, auto&) { wr16(entry_at(b, 2) + 20, 2); }, "reaches entry 2 (module \"MAIN\") a second time"},
      {"hashed entry off its chain", [](auto& b, auto&) {
         // Emptying the head of bucket 52 cuts off both entries named LAST.
         wr16(b.data() + 40 + 2 * block_name_hash("LAST"), uint16_t(-1)); }, "is not on the hash chain of its bucket"},
      {"entry on a foreign chain", [](auto& b, auto&) {
         // QXSONG sums to 480, which is bucket 32. Its entry 9 is hung in bucket 33 and bucket 32
         // is emptied, so it stands on one chain, but the wrong one.
         int h = block_name_hash("QXSONG");
         wr16(b.data() + 40 + 2 * ((h + 1) % 64), 9); wr16(b.data() + 40 + 2 * h, uint16_t(-1)); },
       "is on hash chain"},
      {"member on a chain", [](auto& b, auto&) {
         // Entry 3 is a screen, which is looked up by the member scan and has no place on a chain.
         wr16(b.data() + 40 + 2 * block_name_hash("HELP"), 3); }, "its type is not hashed"},
  };
  for (const Corruption& c : cases) {
    // Fresh bytes and a fresh code size for each row keep one damage from reaching the next.
    std::vector<uint8_t> b = sample_bytes();
    uint64_t code = kCodeSize;
    c.apply(b, code);
    BlockDir d;
    d.entries.resize(1);  // untouched on failure
    std::string err;
    EXPECT_FALSE(parse_block_dir(b, code, d, err)) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(err.rfind("block directory: ", 0), 0u) << c.what;
    // The one entry put in beforehand must still be there alone; a parser that filled its output
    // while checking would fail here.
    EXPECT_EQ(d.entries.size(), 1u) << c.what;
  }
}

TEST(BlockDir, MemberAfterTheTerminatorIsRefused) {
  BlockDir d = sample_dir();
  // Move HELP behind the terminator.
  BlockEntry help = d.entries[3];
  // Taking HELP out moves the terminator from index 6 to 5, so index 6 is the place right behind
  // it. HELP keeps its address inside MAIN, so its position in the order is what gets refused.
  d.entries.erase(d.entries.begin() + 3);
  d.entries.insert(d.entries.begin() + 6, help);
  // MAIN's function entry and the module LAST moved down by one, so the old links no longer fit.
  rebuild_hash_chains(d);
  BlockDir out;
  std::string err;
  EXPECT_FALSE(parse_block_dir(serialize_block_dir(d), kCodeSize, out, err));
  EXPECT_NE(err.find("entry 6 (screen \"HELP\"): a member entry that follows no module"), std::string::npos) << err;
}

}  // namespace
}  // namespace zent
