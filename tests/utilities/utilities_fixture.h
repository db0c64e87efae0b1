// An engine with drive C: in a fresh temporary directory (D: on the same directory where a
// test asks), an in-memory screen and a key script, and helpers to make and look at files.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/operands.h"
#include "console/console.h"
#include "console/cp437.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent::utilities_test {

class UtilitiesTest : public ::testing::Test {
 protected:
  std::unique_ptr<Engine> owner = std::make_unique<Engine>();
  Engine& e = *owner;
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/zent-utilities-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    e.opts.headless = true;
    ASSERT_TRUE(values_init(e, StoreSizes{}));
    map_drives({{'C', dir}});
    e.console.script_keys = true;
    e.vm.frames[0].temp_mark = temp_mark(e);
  }
  void TearDown() override {
    close_database(e);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void map_drives(const std::vector<std::pair<char, std::string>>& drives) {
    ASSERT_EQ(os_init(e.os, drives), "");
  }
  void keys(std::string_view script) {
    std::string error;
    e.console.script.keys.clear();
    e.console.script.pos = 0;
    ASSERT_TRUE(parse_key_script(script, e.console.script.keys, error)) << error;
  }
  bool keys_left() const { return e.console.script.pos < e.console.script.keys.size(); }

  std::string path(const std::string& rel) const { return dir + "/" + rel; }
  void put(const std::string& rel, const std::string& contents = "") const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    std::ofstream(path(rel), std::ios::binary) << contents;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) const {
    struct stat st;
    return lstat(path(rel).c_str(), &st) == 0;
  }
  // Sets a file's modification time to a local date and time.
  void stamp(const std::string& rel, int year, int month, int day, int hour, int minute, int second = 0) const {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    const struct timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(rel).c_str(), times, 0), 0);
  }

  // The screen as lines, trailing blanks and trailing empty lines removed.
  std::vector<std::string> screen_lines() const {
    std::vector<std::string> out;
    for (int r = 0; r < kScreenRows; ++r) {
      std::string s = cp437_to_utf8(screen_row(e.console, r));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      out.push_back(s);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  std::string screen() const {
    std::string out;
    for (const std::string& l : screen_lines()) out += l + "\n";
    return out;
  }
  void fresh_screen() {
    clear_screen(e);
    e.vm.pending_error = 0;
  }

  // Message argument `slot` as the operation set it.
  std::string arg(int slot) const {
    const auto [at, len] = e.messages.args[size_t(slot - 1)];
    return e.messages.arg_buf.substr(at, len);
  }

  static Name name(const std::string& text) { return Name{text, false}; }

  // Opens a new database SHOP (files SHOP1.QDX .. SHOP3.QDX) in the current directory.
  void open_shop() { ASSERT_EQ(create_database(e, "SHOP"), 0); }
};

}  // namespace zent::utilities_test
