// Fuzzes the restore's reading of a dump file: the input is the file's lines, read by every
// line kind's handler (settings, definition, views, passwords, rights, keys, rows). Nothing
// may crash or hang; a key wanted by a prompt ends the run (the key script is empty).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "engine/engine.h"
#include "exchange/line_reader.h"
#include "exchange/restore.h"
#include "storage/catalog/catalog.h"
#include "storage/definitions/definitions.h"
#include "values/temp_area.h"

namespace {

const std::string& work_dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/zent-fuzz-restore-XXXXXX";
    return std::string(mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(work_dir(), ec)) std::filesystem::remove(entry.path(), ec);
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
    zent::LineReader r(std::string_view(reinterpret_cast<const char*>(data), size));
    zent::restore_lines(e, r);
    if (zent::definition_block_open(e)) zent::define_end(e);
    if (e.storage.open) zent::close_database(e);
  } catch (const zent::ProgramEnd&) {
  }
  return 0;
}
