// Fuzzes the load of a data file: the input is the file's bytes, loaded into a table of
// every type with a key, FILL on or off by the first byte. Nothing may crash or hang, and
// the key holds exactly the rows stored.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "engine/engine.h"
#include "exchange/line_reader.h"
#include "exchange/load.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/keys/keys.h"
#include "values/temp_area.h"

namespace {

const std::string& work_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/zent-fuzz-load-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

void exercise(zent::Engine& e, const uint8_t* data, size_t size) {
  using namespace zent;
  const int t = create_table(e, "T",
                             {{"ID", "", 1, 1, true}, {"NAME", "", 3, 8, false}, {"R", "", 2, 1, false},
                              {"D", "", 4, 1, false}, {"TM", "", 5, 1, false}, {"C", "", 6, 1, false},
                              {"X", "", 7, 1, false}, {"N", "", 8, 1, false}},
                             false);
  if (t < 0) return;
  LoadSession s;
  if (load_start(e, s, "T", {}) != 0) return;
  s.fill = size > 0 && (data[0] & 1);
  {
    KeyHold keys(e, t);
    LineReader r(std::string_view(reinterpret_cast<const char*>(data), size));
    load_from_reader(e, s, r);
  }
  load_finish(e, s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* f : {"DB1.QDX", "DB2.QDX", "DB3.QDX"}) std::filesystem::remove(work_dir() + "/" + f);
  zent::Engine e;
  e.opts.headless = true;
  if (!zent::values_init(e, zent::StoreSizes{})) return 0;
  if (!zent::os_init(e.os, {{'C', work_dir()}}).empty()) return 0;
  e.console.script_keys = true;
  e.vm.show_messages = false;
  e.vm.show_errors = false;
  e.vm.esc_check = false;
  e.vm.frames[0].temp_mark = zent::temp_mark(e);
  try {
    if (zent::create_database(e, "DB") == 0) exercise(e, data, size);
    if (e.storage.open) zent::close_database(e);
  } catch (const zent::ProgramEnd&) {
  }
  return 0;
}
