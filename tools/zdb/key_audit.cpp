/*
 * Holds key trees against their own structure, against the rows they index and against each other.
 * audit_keys goes through the columns that have a key. For each, read_key runs check_key over a
 * read-only device on the file's bytes, and cross_check compares the entries with the live rows of
 * the table's chain. The blocks reported by every key go into one map, from which double use and
 * unused space are worked out. The chains must be walked before audit_keys is called, since it
 * indexes them by table.
 */
#include "tools/zdb/key_audit.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "storage/keys/keys.h"
#include "storage/keys/keys_device.h"

namespace zent::zdb {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// The key file's bytes as a key device that cannot be written.
class FileBytesDevice : public KeyDevice {
 public:
  FileBytesDevice(const std::vector<uint8_t>& bytes, int32_t blocks) : bytes_(bytes), blocks_(blocks) {}

  // Block numbers start at 1, so block 3 begins at byte 1024. The buffer is cleared first because
  // a block may be partly or wholly past the end of the file: with 1300 bytes, block 3 gets 276
  // bytes and 236 zeros, and is listed as missing too.
  void read_block(int32_t block, uint8_t* out) override {
    std::memset(out, 0, 512);
    const uint64_t off = uint64_t(block - 1) * 512;
    if (block < 1 || off >= bytes_.size()) {
      missing.push_back(block);
      return;
    }
    const size_t n = std::min<uint64_t>(512, bytes_.size() - off);
    std::memcpy(out, bytes_.data() + off, n);
    if (n < 512) missing.push_back(block);
  }
  void write_block(int32_t, const uint8_t*) override { throw KeyDamaged("zdb does not write keys"); }
  int32_t allocate_blocks(int) override { throw KeyDamaged("zdb does not write keys"); }
  int32_t block_count() override { return blocks_; }
  [[noreturn]] void damaged(const char* what) override { throw KeyDamaged(what); }
  [[noreturn]] void assertion(const char* check, const char* source, int line) override {
    throw KeyAssertion(check, source, line);
  }

  std::vector<int32_t> missing;

 private:
  // Held by reference, so the bytes must outlive the device.
  const std::vector<uint8_t>& bytes_;
  int32_t blocks_;
};

// The text of a row's column value for messages: "N = 5".
std::string row_value_text(ValueDisplay& d, const TableDesc& t, const ColumnLayout& c, const LiveRow& row) {
  return std::string(c.name.data()) + " = " + d.column(t.layout, c, row.data, row.length);
}

// Compares in both directions. Each key entry is looked up by row position and sorted into match,
// wrong value, deleted, moved or stray; then each row with a known key value that no entry matched
// is reported missing. Needs a complete chain, or rows past the break would look like strays.
void cross_check(const TableDesc& t, const ColumnLayout& c, const TableChain& ch, const KeyCheckReport& k,
                 ValueDisplay& d, Report& r) {
  const std::string where = "key of " + t.name + "." + std::string(c.name.data());
  // Live rows that are themselves damaged have no key value to hold against the key; their
  // damage is reported with the rows.
  std::unordered_map<int32_t, std::pair<KeyValue, const LiveRow*>> expected;
  // Positions of live rows without a usable key value. Entries for them are passed over, as
  // otherwise they would fall through to the stray case.
  std::unordered_map<int32_t, bool> unjudged;
  expected.reserve(ch.live.size());
  for (const LiveRow& row : ch.live) {
    KeyValue kv;
    if (row.sound && column_key_value(c, row.data, row.length, &kv))
      expected[row.pos] = {kv, &row};
    else
      unjudged[row.pos] = true;
  }
  // Forwards are in ascending order of position because the walk only goes forward. INT32_MIN
  // sorts before any target, so the search lands on the first pair whose position is p or higher.
  auto moved = [&](int32_t p) {
    auto it = std::lower_bound(ch.forwards.begin(), ch.forwards.end(), std::make_pair(p, INT32_MIN));
    return it != ch.forwards.end() && it->first == p;
  };
  std::unordered_map<int32_t, int> matched;
  int64_t deleted_entries = 0;
  for (const auto& [kv, p] : k.rows) {
    auto it = expected.find(p);
    if (it != expected.end()) {
      if (it->second.first == kv) {
        // Testing for exactly 2 reports a row once, even when three or more entries hold it.
        if (++matched[p] == 2)
          r.damage(where + " twice", where + ": holds row " + num(p) + " twice under " + ValueDisplay::key_hex(kv));
      } else {
        // An entry under the wrong value does not count as a match, so the row is also reported
        // missing unless another entry holds it under its right value.
        r.damage(where + " value", where + ": holds row " + num(p) + " under " + ValueDisplay::key_hex(kv) +
                                       ", but the row (" + row_value_text(d, t, c, *it->second.second) +
                                       ") has key value " + ValueDisplay::key_hex(it->second.first));
      }
    } else if (unjudged.count(p)) {
      continue;
    } else if (std::binary_search(ch.deleted.begin(), ch.deleted.end(), p)) {
      ++deleted_entries;
    } else if (moved(p)) {
      r.damage(where + " moved", where + ": holds " + num(p) + ", the old place of a moved row");
    } else {
      r.damage(where + " stray", where + ": holds position " + num(p) + " under " + ValueDisplay::key_hex(kv) +
                                     ", which is no row of the table");
    }
  }
  if (deleted_entries > 0)
    r.note(where + " deleted", where + ": " + num(deleted_entries) +
                                   " entries name deleted rows (a delete was interrupted before the key was "
                                   "updated; lookups pass over deleted rows)");
  for (const LiveRow& row : ch.live) {
    auto it = expected.find(row.pos);
    if (it == expected.end() || matched.count(row.pos)) continue;
    r.damage(where + " missing", where + ": row " + num(row.pos) + " (" + row_value_text(d, t, c, row) +
                                     ") is not in the key");
  }
}

}  // namespace

// The device reports damage by throwing, and the catch turns that into a message. check is
// assigned only when check_key returns, so after a throw it holds the message alone and nothing
// the walk had gathered.
KeyRead read_key(const DatabaseFiles& files, const Catalog& c, int type, int32_t root) {
  KeyRead out;
  FileBytesDevice dev(files.keys(), c.key_end_sound() ? c.key_end / 512 : 0);
  try {
    out.check = check_key(dev, type, root);
  } catch (const std::exception& ex) {
    out.failed = true;
    out.check.damage.push_back(std::string("the walk stopped: ") + ex.what());
  }
  std::sort(dev.missing.begin(), dev.missing.end());
  // unique drops only neighbours, hence the sort before it. The first element is then the lowest
  // missing block, the one audit_keys names.
  dev.missing.erase(std::unique(dev.missing.begin(), dev.missing.end()), dev.missing.end());
  out.missing = dev.missing;
  return out;
}

void audit_keys(const DatabaseFiles& files, const Catalog& c, const std::vector<TableChain>& chains,
                ValueDisplay& display, Report& r, KeySummary& summary) {
  // Without a sound key end there is no block range to hold roots against, so the summary stays as
  // the caller passed it.
  if (!c.key_end_sound()) return;
  const int32_t blocks = c.key_end / 512;
  std::map<int32_t, std::string> owner;  // block -> the key using it
  for (const TableDesc& t : c.tables) {
    if (!t.columns_in_range || t.view()) continue;
    for (int i = 0; i < t.column_count; ++i) {
      const ColumnInfo& col = c.columns[size_t(t.first_column - 1 + i)];
      // Leaves columns whose root lies in 1..blocks and whose type is 1..7; type 8 is NOTE, which
      // gets no key walk.
      if (col.key <= 0 || col.key > blocks || col.data_type < 1 || col.data_type > 8 || col.data_type == 8) continue;
      const std::string where = "key of " + t.name + "." + col.name;
      ++summary.keys;
      const KeyRead k = read_key(files, c, col.data_type, col.key);
      for (const std::string& d : k.check.damage) r.damage(where, where + ": " + d);
      if (!k.missing.empty())
        r.damage(where, where + ": uses block " + num(k.missing.front()) + ", which lies beyond the end of the key file (" +
                            num(int64_t(files.keys().size())) + " bytes)");
      if (k.check.stale_entries > 0)
        r.note(where + " stale", where + ": " + num(k.check.stale_entries) +
                                     " entries left below a node's range by an interrupted split (never reached)");
      if (k.check.lagging_links > 0)
        r.note(where + " lagging", where + ": " + num(k.check.lagging_links) +
                                       " entries whose last link lags behind their chain (an insertion was interrupted)");
      // Entries and blocks are counted before the soundness test below. A damaged key still claims
      // the blocks it reported, so they are not taken for unused ones.
      summary.entries += int64_t(k.check.rows.size());
      for (int32_t b : k.check.blocks) {
        // emplace keeps the first owner, so a later key using the same block is reported against
        // the key that claimed it first.
        auto [it, fresh] = owner.emplace(b, where);
        if (!fresh) r.damage("key blocks", where + ": block " + num(b) + " is used by the " + it->second + " too");
      }
      if (k.failed || !k.check.sound()) continue;
      const TableChain& ch = chains[size_t(t.index)];
      if (!t.layout_sound || !ch.complete) continue;  // the rows themselves are damaged: reported there
      const ColumnLayout* cl = nullptr;
      for (const ColumnLayout& l : t.layout.columns)
        if (l.column == col.index) cl = &l;
      if (cl) cross_check(t, *cl, ch, k.check, display, r);
    }
  }
  summary.blocks_used = int64_t(owner.size());
  // A key end of 5120 gives 10 blocks; if the keys claim 7 of them, 3 are reported as unused.
  const int64_t unused = int64_t(blocks) - int64_t(owner.size());
  if (unused > 0)
    r.note("key space", num(unused) + " of the " + num(blocks) +
                            " key blocks belong to no key (keys replaced or being built when a command was "
                            "interrupted; PACK gives them back)");
  const uint64_t file = files.keys().size();
  if (uint64_t(c.key_end) > file && files.present[2])
    r.note("key space", "the key end " + num(c.key_end) + " lies beyond the end of the key file (" + num(int64_t(file)) +
                            " bytes): blocks taken by an interrupted command were never written");
  if (file > uint64_t(c.key_end))
    r.note("key space", "the key file has " + num(int64_t(file - uint64_t(c.key_end))) +
                            " bytes after the key end that nothing uses");
}

}  // namespace zent::zdb
