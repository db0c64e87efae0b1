/*
 * Checks a whole database and adds up what it finds. check_database reads the catalog first, since
 * the later steps rely on its soundness flags, then walks the rows of each table into one
 * TableChain per table. Those chains feed both the audit of the rows file's space and the audit of
 * the keys, so they must be complete before either runs. Faults go into the Report, and the
 * returned summary holds counts alone.
 */
#include "tools/zdb/check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/zdb/catalog_reader.h"
#include "tools/zdb/definitions_audit.h"
#include "tools/zdb/display.h"
#include "tools/zdb/key_audit.h"
#include "tools/zdb/row_chains.h"

namespace zent::zdb {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// The records of all tables against each other and the data end: overlaps are damage, bytes
// no record covers are unreachable space.
int64_t audit_row_space(const DatabaseFiles& files, const Catalog& c, const std::vector<TableChain>& chains,
                        Report& r) {
  std::vector<std::pair<uint32_t, uint32_t>> all;
  for (const TableChain& ch : chains) all.insert(all.end(), ch.extents.begin(), ch.extents.end());
  // Sorted by start, the extents need one sweep: reach is the furthest end so far. With data end
  // 100 and records 0..40, 30..60 and 80..100 (end excluded), the second overlaps, covered is 40 +
  // 20 + 20 = 80, and one gap of 20 bytes is unreachable.
  std::sort(all.begin(), all.end());
  const uint64_t end = uint64_t(std::max<int32_t>(c.data_end, 0));
  uint64_t covered = 0, reach = 0;
  int64_t gaps = 0;
  uint32_t last_start = 0;
  for (const auto& [a, b] : all) {
    if (a < reach)
      r.damage("rows overlap", "rows file: the record at " + num(int64_t(a) + 1) + " overlaps the record at " +
                                   num(int64_t(last_start) + 1));
    if (a > reach && a < end) ++gaps;
    // Clipped to what no earlier record covered and to the data end, so shared bytes count once.
    const uint64_t from = std::max<uint64_t>(a, reach), to = std::min<uint64_t>(b, end);
    if (to > from) covered += to - from;
    // last_start names the record that reaches furthest, not the one before in order, so a long
    // record is still named when several short ones lie inside it.
    if (b > reach) {
      reach = b;
      last_start = a;
    }
  }
  if (reach < end) ++gaps;
  const int64_t unreachable = int64_t(end - std::min(covered, end));
  if (unreachable > 0)
    r.note("row space", num(unreachable) + " bytes of the rows file in " + num(gaps) +
                            (gaps == 1 ? " run belong" : " runs belong") + " to no table's chain (rows moved or dropped, or written by an "
                            "interrupted command; PACK gives them back)");
  const uint64_t size = files.rows().size();
  if (files.present[1] && end > size)
    r.note("row space", "the data end " + num(int64_t(end)) + " lies beyond the end of the rows file (" +
                            num(int64_t(size)) + " bytes): space taken by an interrupted append was never written");
  if (size > end)
    r.note("row space", "the rows file has " + num(int64_t(size - end)) +
                            " bytes after the data end that nothing uses");
  return unreachable;
}

}  // namespace

CheckSummary check_database(const DatabaseFiles& files, Report& r) {
  CheckSummary s;
  const Catalog c = read_catalog(files, r);
  // Without sound counts there are no directories to go by, and the summary stays all zero.
  if (!c.counts_sound) return s;

  const bool rows_readable = files.present[1] || c.data_end == 0;
  if (!files.present[1]) {
    if (c.data_end == 0)
      r.note("files", "file 2 (rows) is missing; the engine makes it again, as the data end is 0");
    else
      r.damage("files", "file 2 (rows) is missing, but the data end is " + num(c.data_end) +
                            " (the engine refuses to open the database)");
  }
  if (!files.present[2]) {
    if (c.key_end == 0)
      r.note("files", "file 3 (keys) is missing; the engine makes it again, as the key end is 0");
    else
      r.damage("files", "file 3 (keys) is missing, but the key end is " + num(c.key_end) +
                            " (the engine refuses to open the database)");
  }

  // Indexed by table index. Views, empty tables and tables that cannot be walked keep an empty
  // chain.
  std::vector<TableChain> chains(c.tables.size());
  for (const TableDesc& t : c.tables) {
    if (t.view()) {
      ++s.views;
      continue;
    }
    ++s.tables;
    if (t.first_row == 0 && t.last_row == 0) {
      if (t.row_count != 0)
        r.damage("table " + t.name + " count", "table " + t.name + ": row count " + num(t.row_count) +
                                                   ", but the table has no chain of rows");
      continue;
    }
    if (!rows_readable || !c.data_end_sound()) continue;
    chains[size_t(t.index)] = walk_table_chain(files, c, t, r);
    const TableChain& ch = chains[size_t(t.index)];
    s.live_rows += int64_t(ch.live.size());
    s.deleted_rows += int64_t(ch.deleted.size());
    s.moved_rows += int64_t(ch.forwards.size());
  }
  // Runs under the same condition as the walks; without them every row would look unreachable.
  if (rows_readable && c.data_end_sound()) s.unreachable_row_bytes = audit_row_space(files, c, chains, r);

  // The settings are present here, because sound counts require the fixed part that holds them.
  ValueDisplay display(c.settings);
  KeySummary k;
  if (files.present[2] || c.key_end == 0) audit_keys(files, c, chains, display, r, k);
  s.keys = k.keys;
  s.key_entries = k.entries;
  // Called for what it reports into r; no result of it is used here.
  read_definitions(files, c, &r);
  // A key end of 4096 gives 8 blocks, so with 5 in use 3 are unused. The floor of 0 covers damaged
  // keys that use more blocks than the key end allows.
  if (c.key_end_sound()) s.unused_key_blocks = std::max<int64_t>(0, c.key_end / 512 - k.blocks_used);
  return s;
}

}  // namespace zent::zdb
