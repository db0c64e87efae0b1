// The depth limits of a key, damaged key files, and the file a stop at any write leaves.
#include <map>
#include <random>
#include <set>

#include "storage/keys/keys_scan.h"
#include "tests/storage/keys/key_fixture.h"
#include "values/value.h"

namespace zent::testing {
namespace {

// Writes a node of `entries` (key, field 2, field 3) as block `block`.
void put_node(MemoryKeyDevice& d, int32_t block, const std::vector<Entry>& entries) {
  if (d.bytes.size() < size_t(block) * 512) d.bytes.resize(size_t(block) * 512, 0);
  if (d.key_end < uint32_t(block) * 512) d.key_end = uint32_t(block) * 512;
  uint8_t* b = d.bytes.data() + size_t(block - 1) * 512;
  std::memset(b, 0, 512);
  for (size_t i = 0; i < entries.size(); ++i)
    set_entry(b, int(i), entries[i].key, entries[i].pos, entries[i].link);
}

}  // namespace

void write_full_four_level_key(KeyDevice& d, int32_t first) {
  const auto block = [&](int n) { return first + n - 1; };
  for (int level = 0; level < 5; ++level) {
    uint8_t b[512] = {};
    for (int i = 0; i < kNodeEntries - 1; ++i)
      set_entry(b, i, KeyValue(1000 * (level + 1) + i), level == 4 ? i + 1 : -block(7), 0);
    set_entry(b, kNodeEntries - 1, kKeySentinel, level == 4 ? 1 : -block(level + 2),
              level == 0 ? make_dup_link(block(6), 1) : 0);
    d.write_block(block(level + 1), b);
  }
  const uint8_t zero[512] = {};
  d.write_block(block(6), zero);
  d.write_block(block(7), zero);
}

namespace {

MemoryKeyDevice full_four_level_key() {
  MemoryKeyDevice d;
  d.key_end = 7 * 512;
  write_full_four_level_key(d, 1);
  return d;
}

TEST(KeyLimits, AFifthInnerLevelFailsBeforeAnythingChanges) {
  MemoryKeyDevice d = full_four_level_key();
  const std::vector<uint8_t> before = d.bytes;
  KeyTree t(d, T_INTEGER, KeyUse::Single, true);
  ASSERT_EQ(t.open(1), 0);
  EXPECT_EQ(t.inner_levels(), 4);
  // A new value on the full path: every level would split.
  for (KeyValue v : {6000u, 4500u}) {
    try {
      t.insert(v, 99);
      ADD_FAILURE() << "no consistency failure";
    } catch (const KeyAssertion& a) {
      EXPECT_STREQ(a.what(), "Assertion failed: 0, file bbi, line 62");
    }
    EXPECT_EQ(d.last_error_code, -3);
  }
  // A replace that would need the new entry fails before it removes the old one.
  EXPECT_THROW(t.replace(5003, 4, 6000, 4), KeyAssertion);
  t.flush();
  EXPECT_EQ(t.find(5003).position, 4);
  // Values that need no new entry still go in: a chain, a reused deleted entry.
  t.insert(5000, 50);
  EXPECT_EQ(t.remove(5001, 2), 1);
  t.insert(5001, 51);
  t.flush();
  EXPECT_EQ(t.find(5000).kind, 2);
  EXPECT_EQ(t.find(5001).position, 51);
  // Nothing but those entries, the duplicate records and the cursor changed.
  EXPECT_EQ(entry_key(block_at(d, 5), 41), kKeySentinel);
  EXPECT_EQ(std::memcmp(block_at(d, 1), before.data(), 41 * kEntrySize), 0);
  for (int32_t block : {2, 3, 4, 7})
    EXPECT_EQ(std::memcmp(block_at(d, block), before.data() + size_t(block - 1) * 512, 512), 0) << block;
}

TEST(KeyLimits, AFifthDescentIsRefusedOnOpenAndFailsAScan) {
  MemoryKeyDevice d;
  for (int32_t b = 1; b <= 5; ++b)
    put_node(d, b, {{kKeySentinel, -(b + 1), b == 1 ? make_dup_link(7, 1) : 0}});
  put_node(d, 6, {{kKeySentinel, 0, 0}});
  put_node(d, 7, {});
  KeyTree t(d, T_INTEGER, KeyUse::Single, true);
  EXPECT_EQ(t.open(1), -2);
  EXPECT_EQ(d.last_error_code, -2);
  EXPECT_FALSE(t.is_open());
  d.last_error_code = 0;
  KeyScan s(d, T_INTEGER);
  try {
    s.open(1, false, kKeySentinel, kKeySentinel, true, true);
    ADD_FAILURE() << "no consistency failure";
  } catch (const KeyAssertion& a) {
    EXPECT_STREQ(a.what(), "Assertion failed: 0, file lxw20, line 89");
  }
  EXPECT_EQ(d.last_error_code, -2);
  // Four inner levels are fine.
  put_node(d, 5, {{kKeySentinel, 0, 0}});
  EXPECT_EQ(t.open(1), 0);
  EXPECT_EQ(t.inner_levels(), 4);
}

TEST(KeyLimits, DamagedStructuresAreReportedNotFollowed) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, std::vector<Entry>>> blocks;
  };
  const Case cases[] = {
      {"child outside the file",
       {{1, {{10, -40, 0}, {kKeySentinel, -2, make_dup_link(3, 1)}}}, {2, {{kKeySentinel, 1, 0}}}, {3, {}}}},
      {"no last entry",
       {{1, {{10, -2, 0}, {kKeySentinel, -2, make_dup_link(3, 1)}}}, {2, {{5, 1, 0}}}, {3, {}}}},
      {"leaf where an inner node belongs",
       {{1, {{10, -2, 0}, {kKeySentinel, -3, make_dup_link(5, 1)}}},
        {2, {{10, 1, 0}}},
        {3, {{kKeySentinel, -4, 0}}},
        {4, {{kKeySentinel, 1, 0}}},
        {5, {}}}},
      {"cursor outside the file", {{1, {{kKeySentinel, 0, make_dup_link(9, 1)}}}}},
      {"cursor naming record 0", {{1, {{kKeySentinel, 0, make_dup_link(2, 0)}}}, {2, {}}}},
      {"looping chain",
       {{1, {{5, int32_t(make_dup_link(2, 2)), make_dup_link(2, 1)}, {kKeySentinel, 0, make_dup_link(2, 3)}}},
        {2, {}}}},
  };
  for (const auto& c : cases) {
    MemoryKeyDevice d;
    for (const auto& [b, e] : c.blocks) put_node(d, b, e);
    if (std::string(c.what) == "looping chain") {
      uint8_t* dup = d.bytes.data() + 512;
      set_dup(dup, 1, make_dup_link(2, 2), 7);
      set_dup(dup, 2, make_dup_link(2, 1), 8);
    }
    EXPECT_FALSE(check_key(d, T_INTEGER, 1).sound()) << c.what;
    auto use = [&] {
      KeyTree t(d, T_INTEGER, KeyUse::Minimal, true);
      if (t.open(1) != 0) return;
      std::vector<int32_t> rows;
      for (KeyValue k : {1u, 5u, 10u, 20u}) t.for_each_position(k, [&](int32_t p) { rows.push_back(p); });
      t.insert(5, 9);
      KeyScan s(d, T_INTEGER);
      s.open(1, false, kKeySentinel, kKeySentinel, true, true);
      int32_t p;
      while (s.next(&p) == 1) rows.push_back(p);
    };
    EXPECT_THROW(use(), KeyDamaged) << c.what;
  }
}

// Replays the writes of a random workload one at a time: after every write the file must
// hold a sound key (at worst with entries left below a split node's new lower bound) that
// keeps every row no operation touched since the last flush.
TEST(KeyCrash, EveryPrefixOfTheWritesLeavesAUsableKey) {
  RecordingDevice d;
  const int32_t first_root = create_key_blocks(d);
  std::mt19937 rng(77);
  using Row = std::pair<KeyValue, int32_t>;
  std::set<Row> live, ever;
  struct Flush {
    size_t writes;
    std::set<Row> rows;     // the key's rows at the flush
    std::set<Row> touched;  // rows removed or changed before the next flush
  };
  std::vector<Flush> flushes{{d.log.size(), {}, {}}};
  int32_t next_pos = 1;
  KeyTree t(d, T_INTEGER, KeyUse::Minimal, true);
  ASSERT_EQ(t.open(first_root), 0);
  for (int op = 0; op < 2000; ++op) {
    const uint32_t r = rng() % 10;
    if (r < 6 || live.empty()) {
      const Row row{KeyValue(rng() % 400), next_pos++};
      t.insert(row.first, row.second);
      live.insert(row);
      ever.insert(row);
    } else {
      auto it = live.begin();
      std::advance(it, long(rng() % live.size()));
      const Row row = *it;
      live.erase(it);
      flushes.back().touched.insert(row);
      if (r < 8) {
        ASSERT_EQ(t.remove(row.first, row.second), 1);
      } else {
        const Row moved{rng() % 2 ? row.first : KeyValue(rng() % 400), next_pos++};
        t.replace(row.first, row.second, moved.first, moved.second);
        live.insert(moved);
        ever.insert(moved);
      }
    }
    if (op % 37 == 36) {
      t.flush();
      flushes.push_back({d.log.size(), live, {}});
    }
  }
  t.flush();
  flushes.push_back({d.log.size(), live, {}});

  MemoryKeyDevice image;
  size_t next_flush = 0, next_root = 0;
  int32_t root = first_root;
  int64_t stale_seen = 0, repaired = 0;
  for (size_t k = 0; k <= d.log.size(); ++k) {
    if (k > 0) {
      const auto& w = d.log[k - 1];
      image.key_end = std::max(image.key_end, uint32_t(w.block) * 512);
      image.write_block(w.block, w.bytes.data());
    }
    while (next_root < d.root_log.size() && d.root_log[next_root].first <= k)
      root = d.root_log[next_root++].second;
    while (next_flush + 1 < flushes.size() && flushes[next_flush + 1].writes <= k) ++next_flush;
    if (k < flushes[0].writes) continue;  // the new key's two blocks are not both written yet
    const Flush& f = flushes[next_flush];
    KeyCheckReport rep = check_key(image, T_INTEGER, root);
    if (!rep.sound()) {
      // Only a root leaf's cursor may lag; opening the key moves it on.
      MemoryKeyDevice copy = image;
      KeyTree reopened(copy, T_INTEGER, KeyUse::Single, true);
      ASSERT_EQ(reopened.open(root), 0);
      ASSERT_EQ(reopened.inner_levels(), 0) << "after write " << k << ": " << rep.damage[0];
      reopened.flush();
      rep = check_key(copy, T_INTEGER, root);
      ASSERT_TRUE(rep.sound()) << "after write " << k << ": " << rep.damage[0];
      ++repaired;
    }
    stale_seen += rep.stale_entries;
    std::map<Row, int> count;
    for (const auto& row : rep.rows) {
      ASSERT_TRUE(ever.count(row)) << "after write " << k << ": a row never inserted";
      ASSERT_EQ(++count[row], 1) << "after write " << k << ": a row held twice";
    }
    for (const auto& row : f.rows) {
      if (f.touched.count(row)) continue;
      ASSERT_TRUE(count.count(row)) << "after write " << k << ": lost row " << row.second;
    }
    if (k == f.writes) {
      ASSERT_EQ(rep.stale_entries, 0);
      ASSERT_EQ(std::set<Row>(rep.rows.begin(), rep.rows.end()), f.rows) << "at flush " << next_flush;
    }
  }
  EXPECT_GT(stale_seen, 0);  // the workload did stop inside splits
  EXPECT_LT(repaired, 20);
}

}  // namespace
}  // namespace zent::testing
