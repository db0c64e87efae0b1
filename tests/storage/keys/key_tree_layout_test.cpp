// Byte layouts of new keys, duplicate chains and splits, and the order of writes.
#include <random>

#include "tests/storage/keys/key_fixture.h"
#include "values/value.h"

namespace zent::testing {
namespace {

TEST(KeyLayout, NewKeyIsARootLeafAndAnEmptyDuplicateBlock) {
  MemoryKeyDevice d;
  d.key_end = 3 * 512;  // blocks of other keys before it
  d.bytes.resize(3 * 512, 0xAA);
  const int32_t root = create_key_blocks(d);
  EXPECT_EQ(root, 4);
  EXPECT_EQ(d.key_end, 5u * 512);
  const uint8_t expect_entry[12] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0x01, 0x05, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(block_at(d, 4), expect_entry, 12), 0);
  EXPECT_TRUE(zero_from(d, 4, 12));
  EXPECT_TRUE(zero_from(d, 5, 0));

  KeyTree t(d, T_INTEGER, KeyUse::Single, true);
  ASSERT_EQ(t.open(root), 0);
  EXPECT_EQ(t.inner_levels(), 0);
  EXPECT_EQ(t.dup_cursor(), make_dup_link(5, 1));
  for (KeyValue k : {0u, 1u, 0x80000000u, kKeyNull, 0x7FFFFFFEu}) EXPECT_EQ(t.find(k).kind, 0);
  // The first flush marks the rightmost leaf's sentinel.
  t.flush();
  EXPECT_EQ(entry_pos(block_at(d, 4), 0), 1);
  EXPECT_EQ(entry_link(block_at(d, 4), 0), make_dup_link(5, 1));
}

TEST(KeyLayout, ThreeRowsOfOneValueFormAChainInTheNextBlock) {
  MemoryKeyDevice d;
  const int32_t root = create_key_blocks(d);
  KeyTree t(d, T_INTEGER, KeyUse::Single, true);
  ASSERT_EQ(t.open(root), 0);
  t.insert(7, 101);
  EXPECT_EQ(t.find(7).kind, 1);
  EXPECT_EQ(t.find(7).position, 101);
  t.insert(7, 202);
  t.insert(7, 303);
  t.insert(9, 404);
  t.flush();

  const auto entries = node_entries(d, root, kKeySentinel);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (Entry{7, int32_t(make_dup_link(2, 3)), make_dup_link(2, 1)}));
  EXPECT_EQ(entries[1], (Entry{9, 404, 0}));
  EXPECT_EQ(entries[2], (Entry{kKeySentinel, 1, make_dup_link(2, 4)}));  // the cursor moved on
  const uint8_t* dup = block_at(d, 2);
  EXPECT_EQ(dup_next(dup, 1), make_dup_link(2, 2));
  EXPECT_EQ(dup_pos(dup, 1), 101);
  EXPECT_EQ(dup_next(dup, 2), make_dup_link(2, 3));
  EXPECT_EQ(dup_pos(dup, 2), 202);
  EXPECT_EQ(dup_next(dup, 3), 0u);
  EXPECT_EQ(dup_pos(dup, 3), 303);
  EXPECT_TRUE(zero_from(d, 2, 24));

  // Removing the middle row zeroes its record; the value still has several rows.
  EXPECT_EQ(t.remove(7, 202), 1);
  EXPECT_EQ(t.remove(7, 202), 0);
  EXPECT_EQ(t.remove(7, 999), 0);
  t.flush();
  EXPECT_EQ(dup_pos(block_at(d, 2), 2), 0);
  EXPECT_EQ(dup_next(block_at(d, 2), 2), make_dup_link(2, 3));
  const KeyFound f = t.find(7);
  EXPECT_EQ(f.kind, 2);
  EXPECT_EQ(f.first_link, make_dup_link(2, 1));
  std::vector<int32_t> rows;
  t.for_each_position(7, [&](int32_t p) { rows.push_back(p); });
  EXPECT_EQ(rows, (std::vector<int32_t>{101, 303}));
  expect_sound(d, T_INTEGER, root);
}

TEST(KeyLayout, RemovedSingleEntryIsMarkedAndReused) {
  MemoryKeyDevice d;
  const int32_t root = create_key_blocks(d);
  KeyTree t(d, T_INTEGER, KeyUse::Single, true);
  ASSERT_EQ(t.open(root), 0);
  t.insert(5, 50);
  EXPECT_EQ(t.remove(5, 51), 0);  // another row's position removes nothing
  EXPECT_EQ(t.remove(5, 50), 1);
  t.flush();
  EXPECT_EQ(node_entries(d, root, kKeySentinel)[0], (Entry{5, 0, kDeletedMark}));
  EXPECT_EQ(t.find(5).kind, 0);
  EXPECT_EQ(t.remove(5, 50), 0);
  t.insert(5, 60);
  t.flush();
  EXPECT_EQ(node_entries(d, root, kKeySentinel)[0], (Entry{5, 60, 0}));
  EXPECT_EQ(node_entries(d, root, kKeySentinel).size(), 2u);
}

TEST(KeyLayout, DuplicateBlockFillsThenANewOneIsTaken) {
  MemoryKeyDevice d;
  const int32_t root = create_key_blocks(d);
  KeyTree t(d, T_INTEGER, KeyUse::Minimal, true);
  ASSERT_EQ(t.open(root), 0);
  // The first row needs no record; the second takes records 1 and 2, every later one the next.
  for (int32_t p = 1; p <= 63; ++p) t.insert(3, p);
  EXPECT_EQ(t.dup_cursor(), make_dup_link(2, 64));
  t.insert(3, 64);  // record 64 fills block 2; block 3 is taken
  EXPECT_EQ(t.dup_cursor(), make_dup_link(3, 1));
  EXPECT_EQ(d.key_end, 3u * 512);
  t.insert(3, 65);
  t.flush();
  EXPECT_EQ(dup_pos(block_at(d, 2), 64), 64);
  EXPECT_EQ(dup_next(block_at(d, 2), 64), make_dup_link(3, 1));
  EXPECT_EQ(dup_pos(block_at(d, 3), 1), 65);
  EXPECT_EQ(entry_link(block_at(d, root), 1), make_dup_link(3, 2));
  std::vector<int32_t> rows;
  t.for_each_position(3, [&](int32_t p) { rows.push_back(p); });
  ASSERT_EQ(rows.size(), 65u);
  for (int32_t i = 0; i < 65; ++i) EXPECT_EQ(rows[size_t(i)], i + 1);
  expect_sound(d, T_INTEGER, root);
}

TEST(KeyLayout, The43rdEntrySplitsTheLeafAndMakesANewRoot) {
  RecordingDevice d;
  const int32_t root = create_key_blocks(d);  // blocks 1 (root leaf) and 2 (duplicates)
  KeyTree t(d, T_INTEGER, KeyUse::Single, true);
  ASSERT_EQ(t.open(root), 0);
  for (int32_t v = 1; v <= 41; ++v) t.insert(KeyValue(v * 10), v);
  t.flush();
  EXPECT_EQ(t.inner_levels(), 0);
  EXPECT_EQ(node_entries(d, 1, kKeySentinel).size(), 42u);  // full: 41 values and the sentinel
  d.events.clear();
  t.insert(425, 42);  // the 43rd entry, between 420 and the sentinel
  EXPECT_EQ(t.inner_levels(), 1);
  EXPECT_EQ(t.root(), 4);
  // The new left block, then the new root (and its announcement), then the old block.
  EXPECT_EQ(d.events, (std::vector<std::string>{"w3", "w4", "root4", "w1"}));
  t.flush();

  const auto left = node_entries(d, 3, 280);
  ASSERT_EQ(left.size(), 28u);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(left[size_t(i)], (Entry{KeyValue((i + 1) * 10), i + 1, 0}));
  EXPECT_TRUE(zero_from(d, 3, 28 * 12));
  const auto right = node_entries(d, 1, kKeySentinel);
  ASSERT_EQ(right.size(), 15u);
  EXPECT_EQ(right[0], (Entry{290, 29, 0}));
  EXPECT_EQ(right[13], (Entry{425, 42, 0}));
  EXPECT_EQ(right[14], (Entry{kKeySentinel, 1, 0}));  // the cursor moved to the new root
  EXPECT_TRUE(zero_from(d, 1, 15 * 12));
  const auto top = node_entries(d, 4, kKeySentinel);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], (Entry{280, -3, 0}));
  EXPECT_EQ(top[1], (Entry{kKeySentinel, -1, make_dup_link(2, 1)}));
  EXPECT_TRUE(zero_from(d, 4, 24));
  for (int32_t v = 1; v <= 41; ++v) EXPECT_EQ(t.find(KeyValue(v * 10)).position, v);
  expect_sound(d, T_INTEGER, t.root());

  // Reopened from the file, the key has the same shape.
  KeyTree again(d, T_INTEGER, KeyUse::Minimal, false);
  ASSERT_EQ(again.open(4), 0);
  EXPECT_EQ(again.inner_levels(), 1);
  EXPECT_EQ(again.find(425).position, 42);
  EXPECT_EQ(again.find(10).position, 1);
}

TEST(KeyLayout, InnerSplitGrowsTheTreeAgain) {
  MemoryKeyDevice d;
  const int32_t root = create_key_blocks(d);
  KeyTree t(d, T_INTEGER, KeyUse::Kept, true);
  ASSERT_EQ(t.open(root), 0);
  int32_t n = 0;
  while (t.inner_levels() < 2) {
    ++n;
    t.insert(KeyValue(n), n);
  }
  t.flush();
  const KeyCheckReport r = check_key(d, T_INTEGER, t.root());
  EXPECT_TRUE(r.sound());
  EXPECT_EQ(r.inner_levels, 2);
  ASSERT_EQ(r.rows.size(), size_t(n));
  for (int32_t i = 0; i < n; ++i)
    EXPECT_EQ(r.rows[size_t(i)], (std::pair<KeyValue, int32_t>{KeyValue(i + 1), i + 1}));
  // The new root holds two entries: the separator of the split level-1 node and the sentinel.
  EXPECT_EQ(node_entries(d, t.root(), kKeySentinel).size(), 2u);
}

}  // namespace
}  // namespace zent::testing

namespace zent::testing {
namespace {

TEST(KeyLayout, HoldingABuildInMemoryWritesTheSameFileOnceInBlockOrder) {
  MemoryKeyDevice direct;
  RecordingDevice file;
  for (MemoryKeyDevice* d : {&direct, static_cast<MemoryKeyDevice*>(&file)}) {
    d->key_end = 512;  // a block of something else before the key
    d->bytes.assign(512, 0x55);
  }
  OverlayKeyDevice held(file);
  std::mt19937 a(5), b(5);
  for (KeyDevice* d : {static_cast<KeyDevice*>(&direct), static_cast<KeyDevice*>(&held)}) {
    std::mt19937& rng = d == &direct ? a : b;
    const int32_t root = create_key_blocks(*d);
    KeyTree t(*d, T_INTEGER, KeyUse::Build, true);
    ASSERT_EQ(t.open(root), 0);
    for (int32_t i = 1; i <= 3000; ++i) t.insert(KeyValue(rng() % 900), i);
    t.flush();
  }
  EXPECT_TRUE(file.log.empty());
  held.commit();
  EXPECT_EQ(file.bytes, direct.bytes);
  ASSERT_EQ(file.log.size(), size_t(file.block_count() - 1));
  for (size_t i = 0; i < file.log.size(); ++i) EXPECT_EQ(file.log[i].block, int32_t(i) + 2);
}

}  // namespace
}  // namespace zent::testing
