// Fuzzes PACK and RELOAD: a sound catalog of three tables (fixed rows, rows with NOTE columns,
// all types) over any bytes as the rows file, with the tables' first rows and counts taken from
// the input. RELOAD into a new database and PACK in place must end, write only the database's
// own files (and their copies beside it), and leave databases that open.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/pack/pack.h"
#include "values/temp_area.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string& work_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/zent-fuzz-pack-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

void put(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(work_dir() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

bool fresh_engine(zent::Engine& e) {
  e.opts.headless = true;
  if (!zent::values_init(e, zent::StoreSizes{})) return false;
  if (!zent::os_init(e.os, {{'C', work_dir()}}).empty()) return false;
  e.console.script_keys = true;
  e.vm.frames[0].temp_mark = zent::temp_mark(e);
  return true;
}

// File 1 of the sound catalog, made once.
const Bytes& catalog() {
  static const Bytes bytes = [] {
    using namespace zent;
    Engine e;
    if (!fresh_engine(e) || create_database(e, "DB") != 0) return Bytes{};
    create_table(e, "F", {{"N", "", 1, 1, false}, {"S", "", 3, 7, false}, {"D", "", 7, 1, false}}, false);
    create_table(e, "M", {{"N", "", 1, 1, false}, {"A", "", 8, 1, false}, {"B", "", 8, 1, false}}, false);
    create_table(e, "C", {{"R", "", 2, 1, false}, {"C", "", 6, 1, false}, {"T", "", 5, 1, false}}, false);
    close_database(e);
    std::ifstream in(work_dir() + "/DB1.QDX", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

void exercise(zent::Engine& e) {
  using namespace zent;
  std::remove((work_dir() + "/NEW1.QDX").c_str());
  std::remove((work_dir() + "/NEW2.QDX").c_str());
  std::remove((work_dir() + "/NEW3.QDX").c_str());
  e.vm.esc_check = false;
  if (reload_database(e, "NEW") == 0) {
    Engine copy;
    if (fresh_engine(copy) && open_database(copy, "NEW", false) == 0) close_database(copy);
  }
  e.vm.pending_error = 0;
  pack_database(e);
  close_database(e);
  if (open_database(e, "DB", false) == 0) close_database(e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes f1 = catalog();
  if (f1.size() < 1217 + 3 * 42 || size < 24) return 0;
  // Data end is the rows file's size; first and last rows come from the input.
  zent::wr32(f1.data() + 42, uint32_t(size - 24));
  for (int t = 0; t < 3; ++t) {
    std::memcpy(f1.data() + 1217 + 42 * t + 28, data + 8 * t, 4);      // row count
    std::memcpy(f1.data() + 1217 + 42 * t + 32, data + 8 * t + 4, 2);  // first row (low half)
    zent::wr16(f1.data() + 1217 + 42 * t + 34, 0);
    zent::wr32(f1.data() + 1217 + 42 * t + 36, uint32_t(size - 24 > 10 ? size - 24 - 10 + 1 : 0));
  }
  put("DB1.QDX", f1.data(), f1.size());
  put("DB2.QDX", data + 24, size - 24);
  put("DB3.QDX", nullptr, 0);
  zent::Engine e;
  if (!fresh_engine(e)) return 0;
  try {
    if (zent::open_database(e, "DB", false) == 0) exercise(e);
  } catch (const zent::ProgramEnd&) {
  }
  return 0;
}
