// Fuzzes what the rights and rules layers read from the database: the input becomes the rows
// of RULES and PASSTAB (any bytes in their columns), then the rules of every table are
// loaded and a row tested, and every access kind is checked for a user without owner rights.
// Nothing may crash; a PASSTAB whose rows are all damaged grants nothing. The first input
// line is also tried as a --password-key value.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/bytes.h"
#include "security/access.h"
#include "security/passwords.h"
#include "security/rights_rows.h"
#include "security/rules.h"
#include "security/scramble.h"
#include "engine/engine.h"
#include "core/errors.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/catalog/system_tables.h"
#include "values/temp_area.h"

namespace {

const std::string& work_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/zent-fuzz-rights-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

// Rows of `table` whose bytes come from the input: each row takes the next chunk over its
// fixed part and notes (row_init first, so that short chunks leave sound nulls).
void fill(zent::Engine& e, int table, const uint8_t*& data, size_t& size, int rows) {
  using namespace zent;
  const TableLayout l = table_layout(e, table);
  TableInfo info = table_info_load(e, table);
  AppendStream s;
  open_append(e, s, info);
  uint8_t row[kMaxRowLength];
  for (int i = 0; i < rows && size > 0; ++i) {
    size_t len = row_init(l, row);
    const size_t n = std::min(size, len);
    std::memcpy(row, data, n);
    data += n;
    size -= n;
    len = row_with_slack(l, row, len);
    insert_row(e, info, s, row, len);
  }
  close_append(e, s);
  table_info_store(e, info);
}

void exercise(zent::Engine& e, const uint8_t* data, size_t size) {
  using namespace zent;
  const int items = create_table(e, "ITEMS", {{"ID", "", 1, 1, true}, {"NAME", "", 3, 8, false}}, false);
  const int other = create_table(e, "OTHER", {{"ID", "", 1, 1, false}}, false);
  const int rules_table = system_table(e, SystemTable::Rules);
  const int passtab = system_table(e, SystemTable::Passtab);
  if (items < 0 || other < 0 || rules_table < 0 || passtab < 0) return;
  const int rules_rows = size > 0 ? data[0] % 12 : 0;
  if (size > 0) {
    ++data;
    --size;
  }
  fill(e, rules_table, data, size, rules_rows);
  fill(e, passtab, data, size, 8);

  password_stored_form(e, "boss", e.storage.fixed.data() + kHdrOwnerPassword);
  set_user_clear(e, "clerk");
  bool any_row = false, any_sound = false;
  for_each_grant(e, [&](const GrantRow& g) {
    any_row = true;
    any_sound = any_sound || g.sound;
    return true;
  });
  for (int t : {items, other, rules_table, passtab})
    for (AccessKind k : {AccessKind::Read, AccessKind::Update, AccessKind::Insert, AccessKind::Delete}) {
      const bool ok = check_access(e, t, k, "ID");
      if (ok && any_row && !any_sound) __builtin_trap();  // damaged grants never open a table
      e.vm.pending_error = 0;
    }
  for (int t : {items, other}) {
    TableRules rules;
    if (!load_rules(e, t, rules)) continue;
    const TableLayout l = table_layout(e, t);
    uint8_t row[kMaxRowLength];
    size_t len = row_init(l, row);
    wr32(row, 7);
    len = row_with_slack(l, row, len);
    const TempMark mark = temp_mark(e);
    rules_allow(e, rules, table_info_load(e, t), row, len, 0);
    temp_reset(e, mark);
    e.vm.pending_error = 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
  (void)zent::parse_password_key(text.substr(0, text.find('\n')));

  for (const char* f : {"DB1.QDX", "DB2.QDX", "DB3.QDX"}) std::filesystem::remove(work_dir() + "/" + f);
  zent::Engine e;
  e.opts.headless = true;
  if (!zent::values_init(e, zent::StoreSizes{})) return 0;
  if (!zent::os_init(e.os, {{'C', work_dir()}}).empty()) return 0;
  e.console.script_keys = true;
  e.vm.show_messages = false;
  e.vm.frames[0].temp_mark = zent::temp_mark(e);
  try {
    if (zent::create_database(e, "DB") == 0) exercise(e, data, size);
    if (e.storage.open) zent::close_database(e);
  } catch (const zent::ProgramEnd&) {
  }
  return 0;
}
