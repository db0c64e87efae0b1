// An engine with an in-memory screen and a key script, for the console tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "platform/os.h"
#include "values/value_store.h"

namespace zent::testing_console {

class ConsoleTest : public ::testing::Test {
 protected:
  // Must stay declared before `e`: members are initialized in declaration order, and `e` binds to
  // the engine that this one creates.
  std::unique_ptr<Engine> owner = std::make_unique<Engine>();
  Engine& e = *owner;
  std::filesystem::path dir;

  void SetUp() override {
    ASSERT_TRUE(values_init(e, StoreSizes{}));
    // A writable array, because mkdtemp puts the chosen name over the six X in place.
    char tmpl[] = "/tmp/zent-console-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(os_init(e.os, {{'C', dir.string()}}), "");
    e.console.printer.path = (dir / "PRN.TXT").string();
    e.console.script_keys = true;
  }
  void TearDown() override {
    // Both output files are closed before their directory is removed. The engine outlives
    // TearDown, so the printer handle is also set to null and no closed FILE stays reachable
    // through it.
    e.console.out.file.close();
    if (e.console.printer.file) std::fclose(e.console.printer.file);
    e.console.printer.file = nullptr;
    std::filesystem::remove_all(dir);
  }

  void keys(std::string_view script) {
    std::string error;
    // The read position goes back to 0 along with the keys; a second script in the same test would
    // otherwise start in its middle.
    e.console.script.keys.clear();
    e.console.script.pos = 0;
    ASSERT_TRUE(parse_key_script(script, e.console.script.keys, error)) << error;
  }
  // A screen row as UTF-8, trailing blanks removed.
  std::string row(int r) const {
    std::string s = screen_row(e.console, r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return cp437_to_utf8(s);
  }
  std::string file_bytes(const std::string& name) const {
    // A file that is missing gives an empty string, the same as an empty file.
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

}  // namespace zent::testing_console
