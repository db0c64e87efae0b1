// Drives the table editor with random keys over a fixture table of every kind of column (a
// keyed INTEGER, a TEXT longer than its cell, CURRENCY, DATE, a NOTE) under a validation rule:
// the input's first byte chooses EDIT or BROWSE, the column list and the page length, every
// further byte one key. It must end without a crash or a hang and leave the table sound: as
// many live rows on its chain as its count says, each readable, and its key naming each once.
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/keys.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "fuzz/fuzz_db.h"
#include "screens/table_editor.h"
#include "security/rules.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/catalog/catalog_records.h"
#include "storage/keys/keys.h"
#include "storage/keys/keys_check.h"

namespace {

// Esc ends the command, so it comes only from one byte value (kEscByte).
constexpr uint8_t kEscByte = 0x9F;
constexpr std::array<uint16_t, 40> kKeys = {
    zent::KEY_ENTER, zent::KEY_TAB, zent::KEY_SHIFT_TAB, zent::KEY_ENTER, zent::KEY_HOME, zent::KEY_PGUP,
    zent::KEY_END, zent::KEY_PGDN, zent::KEY_UP, zent::KEY_LEFT, zent::KEY_RIGHT, zent::KEY_DOWN,
    0x7300, 0x7400, zent::KEY_BKSP, zent::KEY_INS, zent::KEY_DEL, 0x3B00, 0x3C00, 0x3D00,
    0x3F00, 0x4300, 0x4400, 0x5500, 0x5D00, zent::KEY_ENTER, zent::KEY_DOWN, zent::KEY_DOWN,
    zent::KEY_RIGHT, zent::KEY_TAB, 0x0000, 0x2D00, 0xFFFF, zent::KEY_ENTER, 0x3C00, 0x3F00,
    zent::KEY_PGDN, zent::KEY_PGDN, zent::KEY_UP, zent::KEY_HOME};
constexpr char kTyped[] = "0123456789-/.:AZaz $";

uint16_t key_of(uint8_t b) {
  if (b == kEscByte) return zent::KEY_ESC;
  if (b < 0xA0) return kKeys[b % kKeys.size()];
  return uint16_t(uint8_t(kTyped[b % (sizeof kTyped - 1)]));
}

// The table's chain against its count, and its key against its rows.
void check_sound(zent::Engine& e, int t) {
  using namespace zent;
  const TableInfo info = table_info_load(e, t);
  RowCursor c;
  scan_open(e, c, info);
  std::set<int32_t> live;
  while (scan_next(e, c) == 1) live.insert(c.current);
  if (int32_t(live.size()) != info.row_count) __builtin_trap();
  const TableLayout l = table_layout(e, t);
  const ColumnLayout& id = l.columns[0];
  std::vector<std::pair<KeyValue, int32_t>> want;
  scan_open(e, c, info);
  while (scan_next(e, c) == 1) {
    KeyValue kv;
    if (column_key_value(id, c.record + kRowHeaderSize, c.length, &kv)) want.emplace_back(kv, c.current);
  }
  EngineKeyDevice dev(e, -1);
  const KeyCheckReport r = check_key(dev, id.type, cd_key(column_def(e.storage, id.column)));
  std::vector<std::pair<KeyValue, int32_t>> have = r.rows;
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  if (!r.sound() || have != want) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zent;
  if (size == 0 || size > 4000) return 0;
  const std::string dir = fuzz::scratch_dir("table-editor");
  {
    Engine e;
    if (!fuzz::ready_engine(e, dir) || create_database(e, "DB") != 0) abort();
    const int t = create_table(e, "T",
                               {{"ID", "", T_INTEGER, 1, true},
                                {"NAME", "", T_TEXT, 60, false},
                                {"AMT", "", T_CURRENCY, 1, false},
                                {"D", "", T_DATE, 1, false},
                                {"MEMO", "", T_NOTE, 1, false}},
                               false);
    if (t < 0) abort();
    for (int i = 1; i <= 25; ++i)
      fuzz::append_row(e, t, {std::to_string(i), std::string(size_t(i * 2), char('a' + i % 26)),
                              std::to_string(i * 10), i % 3 ? "12/25/26" : "", std::string(size_t(i * 5), 'n')});
    rule_define(e, "AMT below 5000", {RuleEntry{0, "AMT", "T", kRuleLt, "", "", "5000"}});

    const uint8_t mode = data[0];
    TableEditorRequest r;
    r.browse = (mode & 1) != 0;
    r.table = (mode & 2) ? "T" : "t";
    if (mode & 4) r.columns = {{"NAME", 8}, {"ID", 0}, {"MEMO", 100}, {"AMT", 3}};
    else r.columns = {{"all", 0}};
    if (mode & 8) r.order = {SortBy{"AMT", true}};
    e.console.page_lines = (mode >> 4) * 2;
    e.console.bell = false;
    e.console.script.keys.clear();
    for (size_t i = 1; i < size; ++i) e.console.script.keys.push_back(ScriptKey{key_of(data[i])});
    for (int i = 0; i < 30; ++i) {
      e.console.script.keys.push_back(ScriptKey{0x3F00});  // F5: the cell as stored
      e.console.script.keys.push_back(ScriptKey{KEY_ESC});
    }
    bool ended = false;
    try {
      run_table_editor(e, r);
    } catch (const ProgramEnd&) {
      ended = true;
    }
    if (ended && open_database(e, "DB", false) != 0) __builtin_trap();
    int index = -1;
    if (find_table(e, "T", &index) != 1) __builtin_trap();
    check_sound(e, index);
    close_database(e);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
