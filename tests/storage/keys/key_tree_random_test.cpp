// Random inserts, removes and replaces against a reference model, with the key's whole
// content and range scans in both directions compared after every batch.
#include <map>
#include <random>

#include "storage/keys/keys_scan.h"
#include "tests/storage/keys/key_fixture.h"
#include "values/value.h"

namespace zent::testing {
namespace {

// The reference: key value -> row positions in chain order.
struct Reference {
  int type;
  // Orders the map by the column type's own key order, not by the raw bits of KeyValue, so walking
  // the map visits values in the order a scan must return them.
  struct Less {
    int type;
    bool operator()(KeyValue a, KeyValue b) const { return key_less(type, a, b); }
  };
  // A value whose last row is removed keeps an empty chain here; all() and scan() emit nothing for
  // it, so leftover entries don't disturb the comparisons.
  std::map<KeyValue, std::vector<int32_t>, Less> rows;
  explicit Reference(int t) : type(t), rows(Less{t}) {}

  // A new row goes to the end of its value's chain, and the tree has to agree on that order
  // because the tests compare positions in sequence.
  void insert(KeyValue k, int32_t p) { rows[k].push_back(p); }
  // Takes out one position and keeps the order of the rest. The result, 1 for removed and 0 for
  // not found, follows the tree's remove so both can be asserted alike.
  int remove(KeyValue k, int32_t p) {
    auto it = rows.find(k);
    if (it == rows.end()) return 0;
    auto& v = it->second;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == p) {
        v.erase(v.begin() + long(i));
        return 1;
      }
    return 0;
  }
  // The new position takes over the old one's place in the chain instead of moving to the end.
  void replace_in_place(KeyValue k, int32_t old_pos, int32_t new_pos) {
    for (auto& p : rows[k])
      if (p == old_pos) p = new_pos;
  }
  std::vector<std::pair<KeyValue, int32_t>> all() const {
    std::vector<std::pair<KeyValue, int32_t>> out;
    for (const auto& [k, v] : rows)
      for (int32_t p : v) out.push_back({k, p});
    return out;
  }
  // Descending order reverses the values only: the positions of one value still come out first to
  // last, so a chain 16, 24, 25 reads the same in both directions.
  std::vector<int32_t> scan(bool desc, KeyValue lo, KeyValue hi, bool lo_in, bool hi_in) const {
    auto inside = [&](KeyValue k) {
      // The sentinel as a bound leaves that side open, and its inclusive flag then has no effect.
      if (lo != kKeySentinel) {
        const int c = key_compare(type, k, lo);
        if (c < 0 || (c == 0 && !lo_in)) return false;
      }
      if (hi != kKeySentinel) {
        const int c = key_compare(type, k, hi);
        if (c > 0 || (c == 0 && !hi_in)) return false;
      }
      return true;
    };
    std::vector<int32_t> out;
    auto take = [&](const std::pair<const KeyValue, std::vector<int32_t>>& kv) {
      if (inside(kv.first)) out.insert(out.end(), kv.second.begin(), kv.second.end());
    };
    if (desc)
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) take(*it);
    else
      for (const auto& kv : rows) take(kv);
    return out;
  }
};

// Reads through a separate KeyScan on the device, not through an open KeyTree, so the tree must be
// flushed and its current root passed in.
std::vector<int32_t> run_scan(KeyDevice& d, int type, int32_t root, bool desc, KeyValue lo, KeyValue hi,
                              bool lo_in, bool hi_in) {
  KeyScan s(d, type);
  s.open(root, desc, lo, hi, lo_in, hi_in);
  std::vector<int32_t> out;
  int32_t p;
  while (s.next(&p) == 1) out.push_back(p);
  return out;
}

struct Workload {
  int type;
  uint32_t seed;
  int value_range;  // small ranges give long duplicate chains
};

class KeyRandom : public ::testing::TestWithParam<Workload> {};

KeyValue random_key(std::mt19937& rng, const Workload& w) {
  uint32_t k;
  if (w.type == T_INTEGER) {
    // Shifts the range so that negative keys occur too: with a range of 40 the values run from -13
    // to 26.
    k = uint32_t(int32_t(rng() % uint32_t(w.value_range)) - w.value_range / 3);
  } else {
    // Arbitrary bit patterns drawn from a limited pool, so values repeat.
    std::mt19937 pick(uint32_t(rng() % uint32_t(w.value_range)) * 7919u + 1);
    // The seed has at most value_range different values and only the first draw is used, which
    // caps the number of distinct keys.
    k = pick();
  }
  // The sentinel stands for an open bound in scans, so it must never be stored as a row's key.
  return k == kKeySentinel ? 0x7FFFFFFEu : k;
}

TEST_P(KeyRandom, MatchesTheReference) {
  const Workload w = GetParam();
  std::mt19937 rng(w.seed);
  MemoryKeyDevice d;
  int32_t root = create_key_blocks(d);
  Reference ref(w.type);
  std::vector<std::pair<int32_t, KeyValue>> live;  // rows and their key values
  int32_t next_pos = 1;
  const KeyUse uses[] = {KeyUse::Single, KeyUse::Minimal, KeyUse::Kept, KeyUse::Build};

  for (int batch = 0; batch < 40; ++batch) {
    // Each batch reopens the key from the device with the next cache use, so whatever the previous
    // batch failed to flush would show up here.
    KeyTree t(d, w.type, uses[size_t(batch) % 4], true);
    ASSERT_EQ(t.open(root), 0);
    for (int op = 0; op < 250; ++op) {
      const uint32_t r = rng() % 10;
      // Half of the draws insert. With no live rows an insert is forced, which also keeps the
      // modulo by live.size() below from dividing by zero.
      if (r < 5 || live.empty()) {
        const KeyValue k = random_key(rng, w);
        t.insert(k, next_pos);
        ref.insert(k, next_pos);
        live.push_back({next_pos++, k});
      } else if (r < 7) {
        const size_t i = rng() % live.size();
        ASSERT_EQ(t.remove(live[i].second, live[i].first), 1);
        ASSERT_EQ(ref.remove(live[i].second, live[i].first), 1);
        // The last row fills the gap; the order of live doesn't matter because rows are picked at
        // random.
        live[i] = live.back();
        live.pop_back();
      } else if (r < 8) {
        // A removal that finds nothing: a wrong position, or a value no row has.
        const KeyValue k = random_key(rng, w);
        // Positions handed out so far are all below next_pos, so this one can't exist even when
        // the value does.
        EXPECT_EQ(t.remove(k, next_pos + 1000), 0);
      } else {
        // A change of the row: a new value, or the same value at a new position.
        const size_t i = rng() % live.size();
        const bool same = rng() % 2;
        const KeyValue k = same ? live[i].second : random_key(rng, w);
        const int32_t p = rng() % 2 ? next_pos++ : live[i].first;
        t.replace(live[i].second, live[i].first, k, p);
        // Compares the values rather than testing same, because a random draw can also hit the old
        // value. An unchanged value keeps its place in the chain; a changed one goes to the end of
        // the new chain.
        if (k == live[i].second) {
          ref.replace_in_place(k, live[i].first, p);
        } else {
          ref.remove(live[i].second, live[i].first);
          ref.insert(k, p);
        }
        live[i] = {p, k};
      }
    }
    // Lookups through the open key.
    for (int q = 0; q < 20 && !live.empty(); ++q) {
      const auto& row = live[rng() % live.size()];
      std::vector<int32_t> got;
      // Runs before the flush, so the lookup has to see changes still held in the cache.
      t.for_each_position(row.second, [&](int32_t p) { got.push_back(p); });
      EXPECT_EQ(got, ref.rows[row.second]);
      const int kind = t.find(row.second).kind;
      // Kind 2 is accepted for a chain of any length, kind 1 only when the value has a single row.
      EXPECT_TRUE(kind == 2 || (kind == 1 && got.size() == 1));
    }
    t.flush();
    // The root can change as the tree grows, so the checks below and the next batch need the one
    // read here.
    root = t.root();

    const KeyCheckReport report = check_key(d, w.type, root);
    ASSERT_TRUE(report.sound()) << report.damage[0];
    ASSERT_EQ(report.stale_entries, 0);
    ASSERT_EQ(report.rows, ref.all()) << "batch " << batch;

    for (int s = 0; s < 12; ++s) {
      auto bound = [&]() -> KeyValue {
        const uint32_t c = rng() % 4;
        if (c == 0) return kKeySentinel;
        if (c == 1 && !live.empty()) return live[rng() % live.size()].second;
        return random_key(rng, w);
      };
      KeyValue lo = bound(), hi = bound();
      // Reversed bounds are swapped three times out of four; the rest stay reversed, and the
      // reference then expects an empty result.
      if (lo != kKeySentinel && hi != kKeySentinel && key_less(w.type, hi, lo) && rng() % 4)
        std::swap(lo, hi);
      const bool desc = rng() % 2, lo_in = rng() % 2, hi_in = rng() % 2;
      EXPECT_EQ(run_scan(d, w.type, root, desc, lo, hi, lo_in, hi_in), ref.scan(desc, lo, hi, lo_in, hi_in))
          << "batch " << batch << " desc " << desc << " lo " << lo << (lo_in ? "i" : "x") << " hi " << hi
          << (hi_in ? "i" : "x");
    }
  }
}

// The caches decide only when blocks are written: one long run of inserts, removals and
// changes leaves the same file under every use.
TEST_P(KeyRandom, EveryCacheSizeWritesTheSameFile) {
  const Workload w = GetParam();
  std::vector<uint8_t> first;
  for (const KeyUse use : {KeyUse::Minimal, KeyUse::Single, KeyUse::Kept, KeyUse::Build}) {
    // Reseeding gives every use the same sequence of operations, leaving the cache as the only
    // difference.
    std::mt19937 rng(w.seed);
    MemoryKeyDevice d;
    const int32_t root = create_key_blocks(d);
    std::vector<std::pair<int32_t, KeyValue>> live;
    int32_t next_pos = 1;
    {
      KeyTree t(d, w.type, use, true);
      ASSERT_EQ(t.open(root), 0);
      for (int op = 0; op < 6000; ++op) {
        // Three in four operations insert, so the tree keeps growing while removals and changes
        // are mixed in.
        if (rng() % 4 != 0 || live.empty()) {
          const KeyValue k = random_key(rng, w);
          t.insert(k, next_pos);
          live.push_back({next_pos++, k});
        } else if (rng() % 2) {
          const size_t i = rng() % live.size();
          ASSERT_EQ(t.remove(live[i].second, live[i].first), 1);
          live[i] = live.back();
          live.pop_back();
        } else {
          const size_t i = rng() % live.size();
          const KeyValue k = random_key(rng, w);
          t.replace(live[i].second, live[i].first, k, next_pos);
          live[i] = {next_pos++, k};
        }
      }
      t.flush();
    }
    // The first use supplies the bytes that the later ones are compared with.
    if (first.empty()) {
      first = d.bytes;
      ASSERT_GT(first.size(), 20u * 512) << "the run must grow the tree past one level";
    } else {
      EXPECT_TRUE(d.bytes == first) << "use " << int(use) << " wrote another file";
    }
  }
}

// Ranges of 40 and 50 build long chains, while 100000 gives mostly distinct values and so a larger
// tree.
INSTANTIATE_TEST_SUITE_P(Types, KeyRandom,
                         ::testing::Values(Workload{T_INTEGER, 1, 40}, Workload{T_INTEGER, 2, 100000},
                                           Workload{T_TEXT, 3, 300}, Workload{T_REAL, 4, 2000},
                                           Workload{T_CURRENCY, 5, 50}));

TEST(KeyScan, BoundsAtValuesWithChains) {
  MemoryKeyDevice d;
  const int32_t root = create_key_blocks(d);
  KeyTree t(d, T_INTEGER, KeyUse::Single, true);
  ASSERT_EQ(t.open(root), 0);
  int32_t p = 1;
  // Value v gets position v - 4, so 10 is at 6 and 20 at 16; the next line adds 22 and 23 to the
  // chain of 10, 24 and 25 to that of 20.
  for (int v = 5; v <= 25; ++v) t.insert(KeyValue(v), p++);
  for (int v : {10, 10, 20, 20}) t.insert(KeyValue(v), p++);  // chains at both bounds
  t.flush();
  // Excluding 10 must drop its whole chain 6, 22, 23, and including 20 must bring all of 16, 24,
  // 25.
  const std::vector<int32_t> from11to20 = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 25};
  EXPECT_EQ(run_scan(d, T_INTEGER, root, false, 10, 20, false, true), from11to20);
  const std::vector<int32_t> from10to19 = {6, 22, 23, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(run_scan(d, T_INTEGER, root, false, 10, 20, true, false), from10to19);
  const std::vector<int32_t> desc19to11 = {15, 14, 13, 12, 11, 10, 9, 8, 7};
  EXPECT_EQ(run_scan(d, T_INTEGER, root, true, 10, 20, false, false), desc19to11);
  EXPECT_EQ(run_scan(d, T_INTEGER, root, true, 20, 20, true, true), (std::vector<int32_t>{16, 24, 25}));
  EXPECT_TRUE(run_scan(d, T_INTEGER, root, false, 20, 10, true, true).empty());
  EXPECT_TRUE(run_scan(d, T_INTEGER, root, true, 20, 10, true, true).empty());
  // With the upper side open, the descending scan starts at the largest value, 25 at position 21,
  // and ends at 24.
  EXPECT_EQ(run_scan(d, T_INTEGER, root, true, 24, kKeySentinel, true, true), (std::vector<int32_t>{21, 20}));
  EXPECT_EQ(run_scan(d, T_INTEGER, root, false, kKeySentinel, 6, true, true), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace zent::testing
