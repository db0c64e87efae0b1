// A tree opened for lookups: only the root at first, then the path of each search.
#include <random>

#include "tests/storage/keys/key_fixture.h"
#include "values/value.h"

namespace zent::testing {
namespace {

TEST(KeyLookupOpen, FindsWhatAFullOpenFindsReadingOnlyTheSearchedPath) {
  MemoryKeyDevice d;
  const int32_t root = create_key_blocks(d);
  std::vector<KeyValue> values;
  {
    KeyTree t(d, T_INTEGER, KeyUse::Kept, true);
    ASSERT_EQ(t.open(root), 0);
    std::mt19937 rng(7);
    for (int32_t pos = 1; pos <= 6000; ++pos) {
      const KeyValue v = KeyValue(rng() % 4000);  // some values repeat: duplicate chains
      values.push_back(v);
      t.insert(v, pos);
    }
    t.flush();
  }
  KeyTree full(d, T_INTEGER, KeyUse::Minimal, false);
  ASSERT_EQ(full.open(d.roots.back()), 0);
  ASSERT_EQ(full.inner_levels(), 2);

  KeyTree lookup(d, T_INTEGER, KeyUse::Minimal, false);
  d.reads = 0;
  ASSERT_EQ(lookup.open_for_lookup(d.roots.back()), 0);
  EXPECT_EQ(d.reads, 1);
  EXPECT_EQ(lookup.inner_levels(), -1);
  EXPECT_EQ(lookup.find(values[0]).position, 1);
  EXPECT_EQ(d.reads, 1 + 2);  // the inner node below the root and a leaf
  EXPECT_EQ(lookup.inner_levels(), 2);
  for (KeyValue v : {values[0], values[100], values[5999], KeyValue(4001), KeyValue(0xFFFFFF00u)}) {
    const KeyFound a = full.find(v), b = lookup.find(v);
    EXPECT_EQ(a.kind, b.kind) << v;
    EXPECT_EQ(a.position, b.position) << v;
    EXPECT_EQ(a.leaf, b.leaf) << v;
    std::vector<int32_t> pa, pb;
    full.for_each_position(v, [&](int32_t p) { pa.push_back(p); });
    lookup.for_each_position(v, [&](int32_t p) { pb.push_back(p); });
    EXPECT_EQ(pa, pb) << v;
  }
}

TEST(KeyLookupOpen, AFifthDescentFindsNothingAndReportsIt) {
  MemoryKeyDevice d;
  d.key_end = 7 * 512;
  d.bytes.assign(7 * 512, 0);
  for (int32_t b = 1; b <= 5; ++b)
    set_entry(d.bytes.data() + (b - 1) * 512, 0, kKeySentinel, -(b + 1), b == 1 ? make_dup_link(7, 1) : 0);
  set_entry(d.bytes.data() + 5 * 512, 0, kKeySentinel, 0, 0);
  KeyTree t(d, T_INTEGER, KeyUse::Minimal, false);
  ASSERT_EQ(t.open_for_lookup(1), 0);
  EXPECT_EQ(t.find(5).kind, 0);
  EXPECT_EQ(d.last_error_code, -2);
  EXPECT_FALSE(t.is_open());
}

}  // namespace
}  // namespace zent::testing
