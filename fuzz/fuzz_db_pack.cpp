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

#include "fuzz_db.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string& work_dir() {
  static const std::string dir = zent::fuzz::scratch_dir("pack");
  return dir;
}

void put(const std::string& name, const uint8_t* data, size_t size) {
  zent::fuzz::put_file(work_dir(), name, data, size);
}

bool fresh_engine(zent::Engine& e) { return zent::fuzz::ready_engine(e, work_dir()); }

// File 1 of the sound catalog, made once.
const Bytes& catalog() {
  static const Bytes bytes = zent::fuzz::three_table_catalog(work_dir());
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
