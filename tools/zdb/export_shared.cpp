/*
 * Opens a database through the engine as one user among several, holds its locks and passes view
 * rows to callbacks. The result of open tells whether locks are held, and the engine it builds
 * then serves engine, read_view and release. Errors reach this code through vm.pending_error,
 * which is read and set back to 0 so that a later read does not meet an old one. The destructor
 * gives the locks back first and then closes the database.
 */
#include "tools/zdb/export_shared.h"

#include <cerrno>
#include <cstring>

#include "console/keys.h"
#include "engine/engine.h"
#include "platform/file.h"
#include "platform/os.h"
#include "selection/views/view_read.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/locks/locks.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent::zdb {

namespace {

constexpr const char* kLockName = "BACKUP";  // waits and gives up as the dump of a table
constexpr int kWaitSteps = 60;               // half-second steps before giving up

// Reading the error also clears it, so this works once per failure: a second call would find 0 and
// report "error 0".
std::string pending_text(Engine& e, const std::string& what) {
  const int n = e.vm.pending_error;
  e.vm.pending_error = 0;
  switch (n) {
    case 41: return what + " needs the read right on its tables (error 41)";
    case 43: return what + " has no VIEWS table (error 43)";
    case -16: return what + ": its stored condition is damaged or does not compile (error -16)";
    default: return what + " failed (error " + std::to_string(n) + ")";
  }
}

}  // namespace

SharedDatabase::SharedDatabase() = default;

SharedDatabase::~SharedDatabase() {
  if (!e_) return;
  release();
  close_database(*e_);
}

bool SharedDatabase::is_open() const { return e_ && e_->storage.open; }

SharedDatabase::Opened SharedDatabase::open(const std::string& stem, const std::string& file1, std::string& note) {
  // The stem "/data/SHOP" gives directory "/data" and base "SHOP", "/SHOP" gives "/" and "SHOP",
  // and a bare "SHOP" gives "." as its directory.
  const size_t slash = stem.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : stem.substr(0, slash));
  const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
  e_ = std::make_unique<Engine>();
  Engine& e = *e_;
  e.opts.headless = true;
  e.console.script_keys = true;
  if (!values_init(e, StoreSizes{}) || !os_init(e.os, {{'C', dir}}).empty()) {
    note = "the engine could not start";
    return Opened::Closed;
  }
  e.vm.frames[0].temp_mark = temp_mark(e);
  // This must be set before the open; e.storage.multi_user shows afterwards whether the files are
  // really shared.
  e.values.settings.multi_user = true;
  if (open_database(e, base, true) != 0) {
    const int n = e.vm.pending_error;
    e.vm.pending_error = 0;
    // A single user holds the files exclusively: they may be mid-write.
    File probe;
    if (!probe.open(file1, Access::ReadOnly, Share::DenyNone) && probe.last_error() == EWOULDBLOCK)
      return Opened::Busy;
    note = "the engine did not open it as " + base + " (error " + std::to_string(n) + ")";
    return Opened::Closed;
  }
  if (!e.storage.multi_user) {
    note = "its files take no locks here (read-only to this user, or no locking service)";
    return Opened::Unlocked;
  }
  // A question at the end of a wait is answered "give up".
  std::string error;
  parse_key_script("[ESC][ESC][ESC]", e.console.script.keys, error);
  e.values.settings.lock_wait_steps = kWaitSteps;
  if (begin_catalog_command(e, kLockName, false) != 0) return Opened::Busy;
  for (int t = 0; t < table_count(e.storage); ++t) {
    if (td_row_count(table_def(e.storage, t)) < 0) continue;  // a view has no rows of its own
    // A Busy return leaves the locks taken so far in place; they go back with release or the
    // destructor.
    if (lock_table(e, kLockName, t) != 0) return Opened::Busy;
  }
  return Opened::Locked;
}

void SharedDatabase::release() {
  if (is_open()) release_all(*e_);
}

bool SharedDatabase::read_view(const std::string& name, const std::function<bool(const TableLayout&)>& begin,
                               const std::function<bool(const uint8_t*, size_t)>& row, std::string& error) {
  if (!is_open()) {
    error = "the engine could not open the database";
    return false;
  }
  Engine& e = *e_;
  int v = -1;
  if (find_table(e, name, &v) != kTableView) {
    error = "no such view";
    return false;
  }
  // An error left from earlier work would otherwise be taken for a failure of this view after the
  // loop.
  e.vm.pending_error = 0;
  ViewRead r;
  if (open_view(e, r, table_info_load(e, v), nullptr) < 0) {
    close_view(e, r);
    error = pending_text(e, "reading it");
    return false;
  }
  bool ok = begin(r.layout);
  while (ok && view_next(e, r) == 1) ok = row(r.row.data(), r.row_len);
  // The loop ends alike at the last row, at a failure and at a callback's false, so only the
  // pending error tells a failed read apart.
  const bool failed = e.vm.pending_error != 0;
  close_view(e, r);
  if (failed) {
    error = pending_text(e, "reading it");
    return false;
  }
  return ok;
}

}  // namespace zent::zdb
