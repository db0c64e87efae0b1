// Drives a customer-and-orders form with random keys under ENTER and EDIT USING: every run
// ends (the command's end or the key script's), and the database is sound afterwards: it
// opens again and every table's chain holds as many live rows as its count says.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/forms.h"
#include "console/keys.h"
#include "core/errors.h"
#include "fuzz/fuzz_db.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"

namespace {

using zent::Engine;

std::string at(std::initializer_list<std::pair<size_t, std::string>> parts) {
  std::string s;
  for (const auto& [col, text] : parts) {
    if (s.size() < col) s.resize(col, ' ');
    s.replace(col, text.size(), text);
  }
  return s;
}

std::string field(const std::string& name, int type, const std::string& rect, const std::string& tail = "0 0 0") {
  const std::string t = std::to_string(type);
  return at({{0, name}, {13 - t.size(), t}, {13, "0"}, {15, rect}, {31, "110"}, {39, tail}});
}

// The form: CUST with a lookup-name search and a value lookup, ORDERS in a region of two rows
// linked by CNO; help and status lines on.
std::vector<std::string> form_rows() {
  return {
      at({{0, "CUST"}, {8, "2 4"}, {17, "07"}, {20, "01"}, {22, "10011"}, {27, "NONE"}, {35, "NONE"}}),
      at({{0, "0102030405060708"}, {20, "Customers"}}),
      at({{0, "0809101112"}, {20, "New"}}),
      at({{0, "CUST"}, {8, "3 2 0"}, {31, "0 1111 1"}}),
      "CNO",
      "CNO",
      field("CNO", 1, "2 10 2 15", "0 1 0"),
      "2",
      field("NAME", 3, "3 10 4 14"),
      field("CITY", 3, "5 10 5 19", "0 0 0+"),
      "#DUP",
      at({{0, "CNO"}, {8, "1 0 3 0 0 CUST WHERE CNO = (CNO)"}}),
      at({{0, "CITY"}, {8, "3 0 2 1 1 CITY IN CUST WHERE CNO = (CNO)"}}),
      "none",
      at({{0, "ORDERS"}, {8, "2 0 0"}, {31, "1 1112 0"}}),
      "CNO",
      "1 2 7 1 8 30 0 0 0 29 0",
      field("ONO", 1, "0 1 0 6"),
      field("ITEM", 3, "0 10 0 17"),
      "Customer",
      "Name:",
      " ",
      "City:",
  };
}

// Keys the form answers to, and characters.
uint16_t key_of(uint8_t b) {
  if (b >= 248) return zent::KEY_ESC;  // rarely: most runs should go deep
  static const uint16_t specials[] = {
      zent::KEY_ENTER, zent::KEY_TAB, zent::KEY_SHIFT_TAB, zent::KEY_BKSP, zent::KEY_HOME,
      zent::KEY_END, zent::KEY_UP, zent::KEY_DOWN, zent::KEY_LEFT, zent::KEY_RIGHT, zent::KEY_PGUP,
      zent::KEY_PGDN, zent::KEY_INS, zent::KEY_DEL, 0x3C00 /*F2*/, 0x3F00 /*F5*/, 0x4100 /*F7*/, 0x4200 /*F8*/,
      0x4300 /*F9*/, zent::KEY_F10, 0x5500 /*Shift-F2*/, 0x5D00 /*Shift-F10*/, 0x7300, 0x7400};
  constexpr size_t n = sizeof(specials) / sizeof(specials[0]);
  if (b < n * 4) return specials[b % n];
  static const char chars[] = "0123456789AaBbEeDdQqRr -";
  return uint16_t(uint8_t(chars[b % (sizeof(chars) - 1)]));
}

void sound_or_trap(Engine& e) {
  for (int t = 0; t < zent::table_count(e.storage); ++t) {
    const zent::TableInfo info = zent::table_info_load(e, t);
    if (info.is_view()) continue;
    std::vector<uint8_t> rec(zent::kRecordBufferSize);
    int32_t pos = zent::first_row(e, info), live = 0;
    while (pos > 0 && zent::next_live_row(e, info, pos, rec.data()) == 1) {
      ++live;
      const int32_t next = zent::rec_next(rec.data());
      if (next != 0 && next <= pos) __builtin_trap();
      pos = next;
    }
    if (live != info.row_count) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4000) return 0;
  const std::string dir = zent::fuzz::scratch_dir("form-keys");
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } remove{dir};
  auto owned = std::make_unique<Engine>();
  Engine& e = *owned;
  if (!zent::fuzz::ready_engine(e, dir) || zent::create_database(e, "DB") != 0) abort();
  const int cust = zent::create_table(e, "CUST", {{"CNO", "", 1, 1, false}, {"NAME", "", 3, 10, false},
                                                  {"CITY", "", 3, 10, false}}, false);
  const int orders = zent::create_table(e, "ORDERS", {{"ONO", "", 1, 1, false}, {"CNO", "", 1, 1, false},
                                                      {"ITEM", "", 3, 8, false}}, false);
  const int forms = zent::create_table(e, "FORMS", {{"FNAME", "", 3, 8, false}, {"FDATA", "", 3, 80, false}}, true);
  if (cust < 0 || orders < 0 || forms < 0) abort();
  zent::fuzz::append_row(e, cust, {"1", "Ann", "Oslo"});
  zent::fuzz::append_row(e, cust, {"2", "Bob", "Rome"});
  zent::fuzz::append_row(e, orders, {"10", "1", "pen"});
  zent::fuzz::append_row(e, orders, {"11", "1", "ink"});
  for (const std::string& r : form_rows()) zent::fuzz::append_row(e, forms, {"F", r});
  for (size_t i = 1; i < size; ++i) e.console.script.keys.push_back({key_of(data[i])});
  // Then keys that leave any prompt, the fields and the menus, so that most runs end by
  // the command's own end.
  for (int i = 0; i < 100; ++i) {
    e.console.script.keys.push_back({zent::KEY_ESC});
    e.console.script.keys.push_back({zent::KEY_ESC});
    e.console.script.keys.push_back({zent::KEY_ENTER});
  }
  try {
    if (data[0] & 1) {
      zent::EnterFormOperands o;
      o.form.text = "F";
      if (data[0] & 2) o.row_limit = 2;
      if (data[0] & 4) o.start_line = int(data[0] >> 3) - 4;
      zent::op_enter_form(e, o);
    } else {
      zent::EditUsingFormOperands o;
      o.form.text = "F";
      if (data[0] & 4) o.start_line = int(data[0] >> 3) - 4;
      zent::op_edit_using_form(e, o);
    }
  } catch (const zent::ProgramEnd&) {
    return 0;  // the key script ran out: the program's orderly end closed the database
  }
  e.vm.pending_error = 0;
  sound_or_trap(e);
  zent::close_database(e);
  if (zent::open_database(e, "DB", false) != 0) __builtin_trap();
  sound_or_trap(e);
  return 0;
}
