// Rule testing and access checks beside SQLite: rows added to a table with a keyed
// uniqueness rule (ID NEA ID) and a value rule (PRICE GT 0), against INSERT into a table with
// a UNIQUE index and a CHECK constraint; then the same with a 100-row PASSTAB and a USER who
// is not the owner (the rights are checked once per command). The rows are added the way the
// insertion layer adds them: the rules loaded once, each row tested, then inserted with the
// table's keys held. Both sides must refuse the same rows.
//
//   bench_rules [rows] [runs]      default 100000 rows, 5 paired runs (alternating sides)
//   ZENT_BENCH_DIR=dir             where the databases are made (default: $TMPDIR or /tmp)
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "../storage/bench_data.h"
#include "console/console.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "security/access.h"
#include "security/grant.h"
#include "security/passwords.h"
#include "security/rules.h"
#include "engine/engine.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/keys/keys.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/catalog/table_info.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace {

struct Row {
  int32_t id;
  int32_t price;
  std::string name;
};

// Unique ids in random order, with about 1% repeated ids and 1% prices of 0: both refused.
std::vector<Row> make_rows(int n) {
  bench::Rng rng(20240601);
  std::vector<Row> rows;
  rows.reserve(size_t(n));
  for (int i = 0; i < n; ++i) rows.push_back({i + 1, int32_t(1 + rng() % 1000), "item " + std::to_string(rng() % 100000)});
  std::shuffle(rows.begin(), rows.end(), rng);
  for (int i = 0; i < n / 100; ++i) {
    rows[rng() % size_t(n)].id = rows[rng() % size_t(n)].id;
    rows[rng() % size_t(n)].price = 0;
  }
  return rows;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

struct Result {
  double seconds = 0;
  long added = 0;
};

// ---- zent --------------------------------------------------------------------------------

std::string literal(const zent::Engine& e, std::string_view clear) {
  std::string s;
  for (size_t i = 0; i < clear.size(); ++i) s += char(zent::scramble_char(zent::password_key(e), i, uint8_t(clear[i])));
  return s;
}

Result zent_run(const std::string& dir, const std::vector<Row>& rows, bool passtab, bool rules_on = true) {
  auto engine = std::make_unique<zent::Engine>();
  zent::Engine& e = *engine;
  e.opts.headless = true;
  e.vm.show_messages = false;
  if (!zent::values_init(e, zent::StoreSizes{})) fail("values_init");
  if (!zent::os_init(e.os, {{'C', dir}}).empty()) fail("os_init");
  e.console.script_keys = true;
  e.console.bell = false;
  e.vm.frames[0].temp_mark = zent::temp_mark(e);
  if (zent::create_database(e, "BENCH") != 0) fail("create_database");
  const int t = zent::create_table(e, "ITEMS",
                                   {{"ID", "", 1, 1, true}, {"PRICE", "", 1, 1, false}, {"NAME", "", 3, 20, false}}, false);
  if (t < 0) fail("create_table");
  if (zent::rule_define(e, "Duplicate id", {{0, "ID", "ITEMS", zent::kRuleNea, "ID", "ITEMS", ""}}) < 0 ||
      zent::rule_define(e, "No price", {{0, "PRICE", "ITEMS", zent::kRuleGt, "", "", "0"}}) < 0)
    fail("rule_define");
  if (passtab) {
    // 99 grants on other tables and to other users, the clerk's last; the owner is "boss".
    zent::create_table(e, "OTHER", {{"X", "", 1, 1, false}}, false);
    zent::set_user_clear(e, "boss");
    zent::password_stored_form(e, "boss", e.storage.fixed.data() + zent::kHdrOwnerPassword);
    for (int i = 0; i < 99; ++i) {
      zent::GrantRequest g;
      g.users = {literal(e, "user" + std::to_string(i))};
      g.table = i % 2 ? "OTHER" : "ITEMS";
      g.rights = {i % 2 ? zent::kGrantAll : zent::kGrantSelect};
      if (zent::grant_rights(e, g) != 1) fail("grant");
    }
    zent::GrantRequest g;
    g.users = {literal(e, "clerk")};
    g.table = "ITEMS";
    g.rights = {zent::kGrantInsert};
    if (zent::grant_rights(e, g) != 1) fail("grant");
    zent::set_user_clear(e, "clerk");
  }
  zent::save_catalog(e);

  const zent::TableLayout l = zent::table_layout(e, t);
  std::vector<uint8_t> buf(zent::kMaxRowLength);
  uint8_t* r = buf.data();
  Result out;
  const double t0 = now();
  {
    // One command: the right once, the rules once, the keys held.
    if (!zent::check_access(e, t, zent::AccessKind::Insert)) fail("the clerk may not insert");
    zent::TableRules rules;
    e.values.settings.rules_check = rules_on;
    if (!zent::load_rules(e, t, rules) || rules.rules.size() != (rules_on ? 2u : 0u)) fail("load_rules");
    zent::TableInfo info = zent::table_info_load(e, t);
    zent::KeyHold hold(e, t);
    zent::AppendStream s;
    zent::open_append(e, s, info);
    for (const Row& row : rows) {
      size_t len = zent::row_init(l, r);
      zent::wr32(r + l.columns[0].offset, uint32_t(row.id));
      zent::wr32(r + l.columns[1].offset, uint32_t(row.price));
      zent::row_store_chars(e, l, 2, r, len, row.name);
      len = zent::row_with_slack(l, r, len);
      if (!zent::rules_allow(e, rules, info, r, len, 0)) continue;
      zent::insert_row(e, info, s, r, len);
      ++out.added;
    }
    zent::close_append(e, s);
    hold.flush();
    zent::table_info_store(e, info);
  }
  zent::save_catalog(e);
  out.seconds = now() - t0;
  zent::close_database(e);
  return out;
}

// ---- SQLite ------------------------------------------------------------------------------

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    const std::string m = std::string("SQLite: ") + (err ? err : "?") + " in " + sql;
    sqlite3_free(err);
    fail(m);
  }
}

Result sqlite_run(const std::string& dir, const std::vector<Row>& rows) {
  sqlite3* db = nullptr;
  const std::string path = dir + "/bench.sqlite";
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail("SQLite: cannot open " + path);
  exec(db, "PRAGMA journal_mode=OFF");
  exec(db, "PRAGMA synchronous=OFF");
  exec(db, "CREATE TABLE items (id INTEGER UNIQUE, price INTEGER CHECK (price > 0), name TEXT)");
  Result out;
  const double t0 = now();
  exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO items VALUES (?, ?, ?)", -1, &st, nullptr) != SQLITE_OK)
    fail("SQLite: prepare");
  for (const Row& row : rows) {
    sqlite3_bind_int(st, 1, row.id);
    sqlite3_bind_int(st, 2, row.price);
    sqlite3_bind_text(st, 3, row.name.c_str(), int(row.name.size()), SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) fail(std::string("SQLite: ") + sqlite3_errmsg(db));
    out.added += sqlite3_changes(db);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  out.seconds = now() - t0;
  sqlite3_close(db);
  return out;
}

std::string fresh_dir(const std::string& base, const char* name) {
  const std::string d = base + "/" + name;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (n < 10 || runs < 1) fail("usage: bench_rules [rows >= 10] [runs >= 1]");
    const char* env = getenv("ZENT_BENCH_DIR");
    const std::string base = (env ? std::string(env) : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp")) +
                             "/zent-bench-rules-" + std::to_string(getpid());
    const std::vector<Row> rows = make_rows(n);
    std::printf("%d rows, %d paired runs; ratio = zent time / SQLite time (below 1 zent is faster)\n", n, runs);
    for (bool passtab : {false, true}) {
      std::vector<double> z, s;
      long zadded = 0, sadded = 0;
      for (int i = 0; i < runs; ++i) {
        // Alternate which side goes first.
        for (int side = 0; side < 2; ++side) {
          if ((side == 0) == (i % 2 == 0)) {
            const Result r = zent_run(fresh_dir(base, "z"), rows, passtab);
            z.push_back(r.seconds);
            zadded = r.added;
          } else {
            const Result r = sqlite_run(fresh_dir(base, "s"), rows);
            s.push_back(r.seconds);
            sadded = r.added;
          }
        }
      }
      if (zadded != sadded) fail("zent added " + std::to_string(zadded) + " rows, SQLite " + std::to_string(sadded));
      // The ratio of each pair of runs; the minimum and the median of those.
      std::vector<double> ratio;
      for (size_t i = 0; i < z.size(); ++i) ratio.push_back(z[i] / s[i]);
      std::sort(ratio.begin(), ratio.end());
      std::sort(z.begin(), z.end());
      std::sort(s.begin(), s.end());
      std::printf("%-44s zent min %.3fs med %.3fs | SQLite min %.3fs med %.3fs | pair ratio min %.2f med %.2f (%ld rows added)\n",
                  passtab ? "append, NEA key + value rule, 100-row PASSTAB" : "append, NEA key + value rule",
                  z.front(), z[z.size() / 2], s.front(), s[s.size() / 2], ratio.front(), ratio[ratio.size() / 2], zadded);
    }
    // For reference: the same rows into the same keyed table with the rules off.
    std::vector<double> plain;
    for (int i = 0; i < runs; ++i) plain.push_back(zent_run(fresh_dir(base, "z"), rows, false, false).seconds);
    std::sort(plain.begin(), plain.end());
    std::printf("zent with RULES off (no rule tested): min %.3fs med %.3fs\n", plain.front(), plain[plain.size() / 2]);
    std::filesystem::remove_all(base);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "bench_rules: %s\n", ex.what());
    return 1;
  }
  return 0;
}
