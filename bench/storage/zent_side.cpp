/*
 * Drives the zent engine's storage, key and condition layers directly, so that each benchmark
 * operation is timed without a command around it. create comes first: it makes the engine,
 * database and table, and keeps the column numbers and offsets that the other operations use. Rows
 * enter through an append stream; keyed reads take row positions from the key on ID and then fetch
 * each row, while the full scans walk the table itself. Each timed operation returns its seconds
 * with a count and, where rows are read, a checksum to compare with another side. The key scans
 * throw unless build_key has run, and check_sorted_key needs the root left by build_key_sorted.
 */
#include "bench/storage/zent_side.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "console/console.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace bench {

namespace {

constexpr int kInteger = 1, kReal = 2, kText = 3, kDate = 4, kNote = 8;

// Goes through the same 4-byte form that append stores in a row, so that a probe value and a row's
// ID have one representation.
zent::KeyValue integer_key(int32_t v) {
  uint8_t b[4];
  zent::wr32(b, uint32_t(v));
  return zent::key_value(b, kInteger, 4);
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("zent: " + what); }

}  // namespace

ZentSide::ZentSide() = default;

// A destructor is noexcept by default, so an exception leaving close_database would end the
// process; it is swallowed here. The open test covers a create that failed before the database
// existed.
ZentSide::~ZentSide() {
  if (engine_ && engine_->storage.open) {
    try {
      zent::close_database(*engine_);
    } catch (...) {
    }
  }
}

std::string ZentSide::screen() const { return engine_ ? zent::screen_text(engine_->console) : ""; }

void ZentSide::create(const std::string& dir) {
  dir_ = dir;
  engine_ = std::make_unique<zent::Engine>();
  zent::Engine& e = *engine_;
  e.opts.headless = true;
  if (!zent::values_init(e, zent::StoreSizes{})) fail("values_init");
  // An empty result means success. Drive C stands for dir, the same directory whose files
  // disk_bytes adds up.
  if (!zent::os_init(e.os, {{'C', dir}}).empty()) fail("os_init");
  e.console.script_keys = true;  // no key is ever waiting: the keyboard polls pass
  e.vm.frames[0].temp_mark = zent::temp_mark(e);
  e.vm.call_code_depth = 1;  // conditions run as a command's guarded invocation would
  e.vm.expect_type[0] = zent::kAnyType;
  if (!zent::expr_state(e)) fail("the engine carries no expression state");

  if (zent::create_database(e, "BENCH") != 0) fail("create_database");
  // The order is relied on elsewhere: append, build_key_sorted and the offsets below address
  // columns by index, 0 for ID up to 4 for MEMO. A column put in between would shift them.
  const std::vector<zent::ColumnSpec> cols = {
      {"ID", "", kInteger, 1, false}, {"NAME", "", kText, 20, false}, {"AMOUNT", "", kReal, 1, false},
      {"DAY", "", kDate, 1, false},   {"MEMO", "", kNote, 1, false},
  };
  table_ = zent::create_table(e, "ROWS", cols, false);
  if (table_ < 0) fail("create_table");
  if (zent::find_column(e, "ID", table_, &id_column_) != 1) fail("find_column ID");
  const zent::TableLayout l = zent::table_layout(e, table_);
  id_offset_ = l.columns[0].offset;
  day_offset_ = l.columns[3].offset;
  zent::save_catalog(e);
}

PhaseResult ZentSide::append_held(const std::vector<GenRow>& rows) {
  Stopwatch w;
  PhaseResult out;
  {
    // The inner block ends the hold before the clock is read, so the work of releasing the keys
    // counts too. The seconds that append measured are overwritten; its count and sum stay.
    zent::KeyHold hold(*engine_, table_);
    out = append(rows);
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult ZentSide::append(const std::vector<GenRow>& rows) {
  zent::Engine& e = *engine_;
  // The layout and the row buffer are made before the clock starts; only the stream, the rows and
  // the catalog are timed.
  const zent::TableLayout l = zent::table_layout(e, table_);
  const uint32_t amount_at = l.columns[2].offset;
  std::vector<uint8_t> row(zent::kMaxRowLength);
  uint8_t* r = row.data();

  Stopwatch w;
  zent::TableInfo t = zent::table_info_load(e, table_);
  zent::AppendStream s;
  zent::open_append(e, s, t);
  for (const GenRow& g : rows) {
    size_t len = zent::row_init(l, r);
    zent::wr32(r + id_offset_, uint32_t(g.id));
    zent::row_store_chars(e, l, 1, r, len, g.name);
    uint32_t bits;
    // Copies the bytes of the amount unchanged, so that wr32 stores its bit pattern and not a
    // value converted to an integer.
    std::memcpy(&bits, &g.amount, 4);
    zent::wr32(r + amount_at, bits);
    zent::wr32(r + day_offset_, uint32_t(g.day));
    zent::row_store_chars(e, l, 4, r, len, g.memo);
    len = zent::row_with_slack(l, r, len);
    zent::insert_row(e, t, s, r, len);
  }
  PhaseResult out;
  // The stream is closed before the table info is stored, and the info is stored before the
  // catalog is saved, so that the saved catalog reflects the finished append.
  out.count = zent::close_append(e, s);
  zent::table_info_store(e, t);
  zent::save_catalog(e);
  out.seconds = w.seconds();
  // The sum is the table's total row count, not a sum over the batch: 10000 rows added to 100000
  // give count 10000 and sum 110000. A lost or doubled earlier row therefore shows as well.
  out.sum = zent::table_info_load(e, table_).row_count;
  return out;
}

PhaseResult ZentSide::build_key() {
  zent::Engine& e = *engine_;
  Stopwatch w;
  // The zent:: qualifier is needed, since a plain build_key would name this member function.
  const int built = zent::build_key(e, table_, id_column_);
  zent::save_catalog(e);
  PhaseResult out;
  out.seconds = w.seconds();
  if (built != 1) fail("build_key was interrupted");
  // Counts the one key built, not its entries; key_entries gives those.
  out.count = 1;
  return out;
}

// Walks the key from end to end, with sentinels in place of both bounds, and counts positions
// without reading the rows.
int64_t ZentSide::key_entries() {
  auto scan = zent::key_scan_open(*engine_, id_column_, false, zent::kKeySentinel, zent::kKeySentinel,
                                  true, true);
  if (!scan) fail("the column has no key");
  int64_t n = 0;
  int32_t pos;
  while (zent::key_scan_next(*scan, &pos) == 1) ++n;
  return n;
}

// Fetches the row at a key position and returns its DAY, checking that the key points to a live
// row with the expected ID. An expect_id of 0 turns the ID check off, as range_scan needs. buf
// must hold kRecordBufferSize bytes and is overwritten by each call.
int64_t ZentSide::sum_day(int32_t pos, int32_t expect_id, std::vector<uint8_t>& buf) {
  if (zent::read_row_at(*engine_, pos, buf.data()) != zent::kRecordLive) fail("a keyed row is not live");
  const uint8_t* data = buf.data() + zent::kRowHeaderSize;
  if (expect_id != 0 && zent::rd32s(data + id_offset_) != expect_id) fail("a keyed row holds another ID");
  return zent::rd32s(data + day_offset_);
}

PhaseResult ZentSide::lookups(const std::vector<int32_t>& ids) {
  zent::Engine& e = *engine_;
  std::vector<uint8_t> buf(zent::kRecordBufferSize);
  std::vector<int32_t> found;
  PhaseResult out;
  Stopwatch w;
  for (int32_t id : ids) {
    // Emptied for each ID, so that no position of the previous one is read again; the capacity
    // stays, which saves allocations.
    found.clear();
    zent::key_lookup(e, id_column_, integer_key(id), found);
    for (int32_t pos : found) {
      out.sum += sum_day(pos, id, buf);
      ++out.count;
    }
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult ZentSide::lookups_kept_open(const std::vector<int32_t>& ids) {
  zent::Engine& e = *engine_;
  std::vector<uint8_t> buf(zent::kRecordBufferSize);
  PhaseResult out;
  Stopwatch w;
  // Opened inside the timing, so its cost is shared by all the lookups. The rows are read from
  // within the callback, without the list of positions that lookups fills.
  zent::OpenKey key(e, id_column_, zent::KeyUse::Kept, false);
  if (!key.ok()) fail("the key does not open");
  for (int32_t id : ids) {
    key.tree().for_each_position(integer_key(id), [&](int32_t pos) {
      out.sum += sum_day(pos, id, buf);
      ++out.count;
    });
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult ZentSide::range_scan(int32_t low, int32_t high) {
  std::vector<uint8_t> buf(zent::kRecordBufferSize);
  PhaseResult out;
  Stopwatch w;
  auto scan = zent::key_scan_open(*engine_, id_column_, false, integer_key(low), integer_key(high), true, true);
  if (!scan) fail("the column has no key");
  int32_t pos;
  while (zent::key_scan_next(*scan, &pos) == 1) {
    out.sum += sum_day(pos, 0, buf);
    ++out.count;
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult ZentSide::full_scan(int32_t min_id, char letter) {
  zent::Engine& e = *engine_;
  // With min_id 500 and letter K the text is "ID > 500 AND NAME = K*". Compiling it is part of the
  // timed work.
  const std::string text = "ID > " + std::to_string(min_id) + " AND NAME = " + letter + "*";
  std::vector<uint8_t> work(zent::kWorkAreaSize);
  PhaseResult out;
  Stopwatch w;
  zent::CompileInfo info;
  if (!zent::expr_compile(e, zent::kModeWhere, text, work.data(), work.size(), &info))
    fail("the condition \"" + text + "\" does not compile: " + (info.reason ? info.reason : "?"));
  zent::CondView cond;
  if (!zent::cond_read(work.data(), info.size, cond)) fail("the compiled condition does not read");
  zent::ConditionTest test;
  test.cond = &cond;
  test.row.set_table(e, table_);
  auto c = std::make_unique<zent::RowCursor>();
  // The scan calls the test with &test as its context and hands back only rows that pass, so test
  // and cond must outlive the loop.
  zent::scan_open(e, *c, zent::table_info_load(e, table_), zent::ConditionTest::test, &test);
  while (zent::scan_next(e, *c) == 1) {
    out.sum += zent::rd32s(c->record + zent::kRowHeaderSize + id_offset_);
    ++out.count;
  }
  out.seconds = w.seconds();
  // Without this check, a row on which the condition failed could be taken for one that does not
  // match.
  if (test.failed) fail("the condition failed on a row");
  return out;
}

PhaseResult ZentSide::lookups_by_range_scan(const std::vector<int32_t>& ids) {
  std::vector<uint8_t> buf(zent::kRecordBufferSize);
  PhaseResult out;
  Stopwatch w;
  for (int32_t id : ids) {
    const zent::KeyValue kv = integer_key(id);
    // Both bounds are the same value, so this finds the row only because the range takes in its
    // two ends.
    auto scan = zent::key_scan_open(*engine_, id_column_, false, kv, kv, true, true);
    if (!scan) fail("the column has no key");
    int32_t pos;
    while (zent::key_scan_next(*scan, &pos) == 1) {
      out.sum += sum_day(pos, id, buf);
      ++out.count;
    }
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult ZentSide::plain_scan() {
  zent::Engine& e = *engine_;
  PhaseResult out;
  Stopwatch w;
  auto c = std::make_unique<zent::RowCursor>();
  zent::scan_open(e, *c, zent::table_info_load(e, table_));
  while (zent::scan_next(e, *c) == 1) {
    out.sum += zent::rd32s(c->record + zent::kRowHeaderSize + id_offset_);
    ++out.count;
  }
  out.seconds = w.seconds();
  return out;
}

PhaseResult ZentSide::build_key_sorted() {
  zent::Engine& e = *engine_;
  PhaseResult out;
  Stopwatch w;
  struct Entry {
    zent::KeyValue kv;
    int32_t pos;
  };
  std::vector<Entry> entries;
  const zent::TableInfo t = zent::table_info_load(e, table_);
  // A negative row count cast to size_t would become a huge reservation, hence the floor at 0.
  entries.reserve(size_t(std::max(0, t.row_count)));
  const zent::ColumnLayout col = zent::table_layout(e, table_).columns[0];
  {
    auto c = std::make_unique<zent::RowCursor>();
    zent::scan_open(e, *c, t);
    while (zent::scan_next(e, *c) == 1) {
      zent::KeyValue kv;
      // Rows for which column_key_value returns false get no entry.
      if (zent::column_key_value(col, c->record + zent::kRowHeaderSize, c->length, &kv))
        entries.push_back({kv, c->current});
    }
  }
  // Stable, so equal keys keep the order in which the scan met their rows; check_sorted_key
  // compares position by position and would notice another order.
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const Entry& a, const Entry& b) { return zent::key_less(col.type, a.kv, b.kv); });
  zent::EngineKeyDevice file(e, -1);
  zent::OverlayKeyDevice dev(file);
  const int32_t root = zent::create_key_blocks(dev);
  zent::KeyTree tree(dev, col.type, zent::KeyUse::Build, true);
  tree.open(root);
  for (const Entry& x : entries) tree.insert(x.kv, x.pos);
  // The tree must hand its blocks to the overlay before the overlay commits them to the file,
  // where check_sorted_key reads them through a device of its own.
  tree.flush();
  dev.commit();
  out.seconds = w.seconds();
  out.count = int64_t(entries.size());
  // Asked of the tree after the inserts, because the root can move from the block first created as
  // the tree grows.
  sorted_root_ = tree.root();
  return out;
}

void ZentSide::check_sorted_key() {
  zent::Engine& e = *engine_;
  const int type = zent::table_layout(e, table_).columns[0].type;
  zent::EngineKeyDevice file(e, -1);
  auto real = zent::key_scan_open(e, id_column_, false, zent::kKeySentinel, zent::kKeySentinel, true, true);
  if (!real) fail("the column has no key");
  zent::KeyScan proto(file, type);
  proto.open(sorted_root_, false, zent::kKeySentinel, zent::kKeySentinel, true, true);
  int32_t a = 0, b = 0;
  for (;;) {
    const int ra = zent::key_scan_next(*real, &a), rb = proto.next(&b);
    // Both scans advance in step. Differing return codes mean that one key ended before the other,
    // so a missing entry at the end is caught as well as a wrong position.
    if (ra != rb || (ra == 1 && a != b)) fail("the key built in key order differs from BUILD KEY's");
    if (ra != 1) break;
  }
}

uint64_t ZentSide::disk_bytes() {
  uint64_t n = 0;
  // Adds up the regular files directly in the directory, without descending into subdirectories.
  for (const auto& f : std::filesystem::directory_iterator(dir_))
    if (f.is_regular_file()) n += f.file_size();
  return n;
}

}  // namespace bench
