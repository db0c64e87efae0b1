// Sorting records: the quicksort, runs of one work space, the merge's order of equal
// records against a model of pairwise passes, temporary files, and large records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "console/keys.h"
#include "platform/bytes.h"
#include "selection/sort.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

// Records of `size` bytes: an INTEGER key at offset 4 after a 4-byte serial trailer.
SortSpec integer_spec(size_t size, bool descending = false) {
  SortSpec s;
  s.trailer = 4;
  s.columns.push_back(SortColumn{0, 4, 4, T_INTEGER, descending});
  // The size must be at least 8, for the serial and the key; bytes beyond that are filler that
  // makes fewer records fit in a run.
  s.record_size = uint32_t(size);
  return s;
}

// The serial is the record's number in the input. It takes no part in the comparison, so it shows
// in which order equal keys came out.
struct Rec {
  int32_t key;
  int32_t serial;
};

std::vector<Rec> sorted_output(Sorter& s) {
  // Both fields are copied out before next() is called again, so nothing here depends on how long
  // the returned pointer stays valid.
  std::vector<Rec> out;
  while (const uint8_t* r = s.next()) out.push_back(Rec{rd32s(r + 4), rd32s(r)});
  return out;
}

void add(Sorter& s, size_t size, int32_t key, int32_t serial) {
  uint8_t* r = s.add();
  std::memset(r, 0, size);
  wr32(r, uint32_t(serial));
  wr32(r + 4, uint32_t(key));
}

// The merge as the pairwise passes do it: adjacent runs merged, a tie taking the record of
// the second run, until one run is left.
std::vector<Rec> pairwise_model(std::vector<std::vector<Rec>> runs) {
  while (runs.size() > 1) {
    std::vector<std::vector<Rec>> next;
    for (size_t i = 0; i < runs.size(); i += 2) {
      // An odd run at the end goes into the next pass unmerged, so 5 runs become 3, then 2, then
      // 1. This decides which ties it meets, and when.
      if (i + 1 == runs.size()) {
        next.push_back(runs[i]);
        break;
      }
      const auto& a = runs[i];
      const auto& b = runs[i + 1];
      std::vector<Rec> m;
      size_t x = 0, y = 0;
      while (x < a.size() && y < b.size()) {
        // The comparison must stay strict: with <= a tie would take the first run's record, and
        // the model would no longer describe the sorter.
        if (a[x].key < b[y].key) m.push_back(a[x++]);
        else m.push_back(b[y++]);
      }
      while (x < a.size()) m.push_back(a[x++]);
      while (y < b.size()) m.push_back(b[y++]);
      next.push_back(std::move(m));
    }
    runs = std::move(next);
  }
  return runs.empty() ? std::vector<Rec>{} : runs[0];
}

class Sorting : public StorageTest {};

TEST_F(Sorting, QuicksortOrdersEveryShapeOfInput) {
  // A fixed seed gives the same input on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  const SortSpec spec = integer_spec(8);
  const RecordCompare cmp = [&](const uint8_t* a, const uint8_t* b) { return record_compare(spec, a, b); };
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 16u, 17u, 33u, 100u, 1000u}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<uint8_t> recs(n * 8);
      for (size_t i = 0; i < n; ++i) {
        // The shapes are random keys, ascending, descending, and only three distinct keys, which
        // makes many ties.
        int32_t k = shape == 0 ? int32_t(rng() % 1000) : shape == 1 ? int32_t(i) : shape == 2 ? int32_t(n - i) : int32_t(rng() % 3);
        wr32(recs.data() + i * 8, uint32_t(i));
        wr32(recs.data() + i * 8 + 4, uint32_t(k));
      }
      quicksort_records(recs.data(), n, 8, cmp);
      std::vector<int32_t> serials;
      for (size_t i = 0; i < n; ++i) {
        serials.push_back(rd32s(recs.data() + i * 8));
        if (i > 0) ASSERT_LE(rd32s(recs.data() + (i - 1) * 8 + 4), rd32s(recs.data() + i * 8 + 4)) << n << "/" << shape;
      }
      // Ordered keys alone would not show a record overwritten by a copy of another. The serials,
      // once sorted, must be exactly 0 to n - 1.
      std::sort(serials.begin(), serials.end());
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(serials[i], int32_t(i)) << "a record was lost or doubled";
    }
  }
}

TEST_F(Sorting, EqualRecordsAcrossRunsComeInTheOrderOfPairwisePasses) {
  // 100-byte records: 500 to a run. Few distinct keys, so that ties cross every run.
  const size_t size = 100;
  const SortSpec spec = integer_spec(size);
  std::mt19937 rng(11);
  for (size_t runs_wanted : {1u, 2u, 3u, 5u, 8u}) {
    for (bool files : {false, true}) {
      // With no merge memory the runs go to files; with 64 MiB they stay in memory. The order of
      // ties must be the same both ways.
      e().select.merge_memory = files ? 0 : (size_t(64) << 20);
      Sorter s(e(), spec);
      // One run is filled exactly with 500 records and needs no merge. Otherwise the last run is
      // 137 short: two runs hold 863 records, the second only 363.
      const size_t n = 500 * runs_wanted - (runs_wanted > 1 ? 137 : 0);
      std::vector<int32_t> keys(n);
      for (size_t i = 0; i < n; ++i) {
        keys[i] = int32_t(rng() % 4);
        add(s, size, keys[i], int32_t(i));
      }
      ASSERT_TRUE(s.finish());
      // An input that fits in the work space counts as 0 runs, not 1.
      EXPECT_EQ(s.runs(), runs_wanted > 1 ? runs_wanted : 0u);
      EXPECT_EQ(s.uses_files(), files && runs_wanted > 1);
      // The model: each run as the in-memory sort leaves it, then the pairwise passes.
      std::vector<std::vector<Rec>> runs;
      const RecordCompare cmp = [&](const uint8_t* a, const uint8_t* b) { return record_compare(spec, a, b); };
      // The model must cut the input where the sorter does, every 500 records, and sort each piece
      // with the same quicksort; otherwise ties inside a run would already differ.
      for (size_t at = 0; at < n; at += 500) {
        const size_t m = std::min<size_t>(500, n - at);
        std::vector<uint8_t> recs(m * size, 0);
        for (size_t i = 0; i < m; ++i) {
          wr32(recs.data() + i * size, uint32_t(at + i));
          wr32(recs.data() + i * size + 4, uint32_t(keys[at + i]));
        }
        quicksort_records(recs.data(), m, size, cmp);
        std::vector<Rec> run;
        for (size_t i = 0; i < m; ++i) run.push_back(Rec{rd32s(recs.data() + i * size + 4), rd32s(recs.data() + i * size)});
        runs.push_back(std::move(run));
      }
      const std::vector<Rec> want = pairwise_model(runs);
      const std::vector<Rec> got = sorted_output(s);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i].serial, want[i].serial) << "runs " << runs_wanted << " files " << files << " at " << i;
    }
  }
}

TEST_F(Sorting, TemporaryFilesExistOnlyWhileTheSortDoes) {
  // Counts the files in the directory whose names begin with _Q, the start of the temporary names.
  auto temp_files = [&] {
    int n = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir))
      if (f.path().filename().string().rfind("_Q", 0) == 0) ++n;
    return n;
  };
  const SortSpec spec = integer_spec(8);
  e().select.merge_memory = 0;
  {
    Sorter fits(e(), spec);
    // 6250 records of 8 bytes are 50000 bytes. The next block adds a single record more, which is
    // enough to force a second run and a file.
    for (int i = 0; i < 6250; ++i) add(fits, 8, i % 7, i);  // exactly one work space
    ASSERT_TRUE(fits.finish());
    EXPECT_FALSE(fits.uses_files());
    EXPECT_EQ(temp_files(), 0);
  }
  {
    Sorter spills(e(), spec);
    for (int i = 0; i < 6251; ++i) add(spills, 8, i % 7, i);
    ASSERT_TRUE(spills.finish());
    EXPECT_TRUE(spills.uses_files());
    EXPECT_EQ(temp_files(), 1) << "the merge's first file is deleted, its result stays";
    size_t n = 0;
    int32_t last = -1;
    while (const uint8_t* r = spills.next()) {
      EXPECT_LE(last, rd32s(r + 4));
      last = rd32s(r + 4);
      ++n;
    }
    EXPECT_EQ(n, 6251u);
    // Reading again after the end needs the result file, which therefore stays until the sorter is
    // destroyed at the end of the block.
    spills.restart();
    EXPECT_NE(spills.next(), nullptr);
  }
  EXPECT_EQ(temp_files(), 0);
  EXPECT_TRUE(e().os.temp_files.empty());
}

TEST_F(Sorting, RecordsOfAThirdOfTheWorkSpaceAndMoreStillMerge) {
  // Two records of 20000 bytes fill a run; the merge still holds one record per buffer.
  for (bool files : {false, true}) {
    e().select.merge_memory = files ? 0 : (size_t(64) << 20);
    const SortSpec spec = integer_spec(20000, true);
    Sorter s(e(), spec);
    // Nine records, two to a run, make four full runs and one of a single record. The keys 0, 1,
    // 2, 3 repeat, so 0 occurs three times and the others twice.
    for (int i = 0; i < 9; ++i) add(s, 20000, i % 4, i);
    ASSERT_TRUE(s.finish());
    EXPECT_EQ(s.runs(), 5u);
    std::vector<int32_t> keys;
    for (const Rec& r : sorted_output(s)) keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<int32_t>{3, 3, 2, 2, 1, 1, 0, 0, 0}));
  }
}

TEST_F(Sorting, AnInterruptionAtTheMergeAbandonsTheSort) {
  std::string err;
  ASSERT_TRUE(parse_key_script("x[ESC]", e().console.script.keys, err)) << err;
  // The x is already waiting when the merge looks for a key; the [ESC] after it answers the prompt
  // to abort.
  e().console.script.keys[0].ahead = true;  // typed while the sort runs
  const SortSpec spec = integer_spec(8);
  {
    Sorter s(e(), spec);
    // The input must exceed one work space, since a sort without a merge would never reach the
    // interruption: 160000 bytes at 50000 a run make four runs.
    for (int i = 0; i < 20000; ++i) add(s, 8, i % 13, i);  // four runs
    EXPECT_FALSE(s.finish());
  }
  EXPECT_TRUE(e().vm.quit_request);
  EXPECT_NE(screen().find("Press [ESC] to abort"), std::string::npos);
  EXPECT_TRUE(e().os.temp_files.empty());
}

TEST_F(Sorting, AWorkSpaceBelowTwoRecordsIsFatal) {
  // Twice 24951 is 49902, which is refused although 50000 bytes of small records fit, so the limit
  // is not simply half of 50000. The constructor itself fails, before a record is added.
  const SortSpec spec = integer_spec(24951);
  expect_fatal(58, [&] { Sorter s(e(), spec); });
  EXPECT_EQ(e().vm.pending_error, 2047);
}

}  // namespace
}  // namespace zent::storage_test
