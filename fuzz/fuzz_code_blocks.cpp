// Runs code blocks in the interpreter under an instruction budget: whatever the bytes, a run
// ends (normally, by a fatal error, at the end of its keys or when the budget is spent) and
// never reads or writes outside its code, its values or its drive.
//
// The input is either an assembled program, its directory and code file in one ("LL" = the
// directory's length, 2 bytes little-endian, then the directory, then the code file: mutations
// keep the program's shape and change its instructions), or, when it is not one, the code of a
// single module that starts the program (random code). fuzz/make_code_seeds.sh turns assembled
// programs into seeds of the first form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "engine/engine.h"
#include "engine/startup.h"
#include "platform/bytes.h"
#include "program/block_dir.h"
#include "vm/trace.h"
#include "fuzz_db.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Instructions a run may take: enough for loops over a few hundred rows, few enough for
// thousands of runs a second.
constexpr uint64_t kBudget = 20000;
// Keys for whatever the program asks: answers, a confirmation, the ways out.
constexpr const char* kKeys = "Y[Enter]1[Enter]A[Tab][Enter][Esc]N[Enter][Esc][Esc]";

const std::string& work_dir() {
  static const std::string dir = zent::fuzz::scratch_dir("code");
  return dir;
}

// The directory of a program whose code file is one module.
Bytes single_module_dir(size_t code_size) {
  using namespace zent;
  BlockDir dir;
  std::memcpy(dir.header.app_name.data(), "FUZZ", 4);
  dir.header.max_block_size = uint16_t(code_size);
  dir.header.start_block_size = uint16_t(code_size);
  BlockEntry module;
  module.type = BLK_MODULE;
  std::memcpy(module.name.data(), "FUZZ", 4);
  module.size = uint16_t(code_size);
  BlockEntry end;  // the terminator: a module entry without a name
  end.type = BLK_MODULE;
  end.addr = uint32_t(code_size);
  dir.entries = {module, end};
  rebuild_hash_chains(dir);
  return serialize_block_dir(dir);
}

// The program's directory and code file from the input; false when there is none to run.
bool program_of(const uint8_t* data, size_t size, Bytes& dir, Bytes& code) {
  if (size >= 2) {
    const size_t n = zent::rd16(data);
    if (n > 0 && 2 + n <= size) {
      dir.assign(data + 2, data + 2 + n);
      code.assign(data + 2 + n, data + size);
      zent::BlockDir parsed;
      std::string error;
      if (zent::parse_block_dir(dir, code.size(), parsed, error)) return true;
    }
  }
  if (size == 0 || size > 0xFFF0) return false;
  // Modules lie on 16-byte boundaries: the code is padded with NOPs.
  code.assign(data, data + size);
  code.resize((size + 15) & ~size_t(15), 0xFF);
  dir = single_module_dir(code.size());
  return true;
}

// The stray files a run made on its drive go, so that every run starts alike.
void clear_drive() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(work_dir(), ec))
    if (entry.path().filename() != "APP.DIR" && entry.path().filename() != "APP.OVL")
      std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes dir, code;
  if (!program_of(data, size, dir, code)) return 0;
  zent::fuzz::put_file(work_dir(), "APP.DIR", dir.data(), dir.size());
  zent::fuzz::put_file(work_dir(), "APP.OVL", code.data(), code.size());
  {
    zent::Engine e;
    e.opts.headless = true;
    e.opts.program = work_dir() + "/APP";
    e.opts.drives = {{'C', work_dir()}};
    e.opts.screen_file = work_dir() + "/SCREEN.TXT";
    e.opts.keys = kKeys;
    e.opts.keys_given = true;
    zent::set_instruction_budget(e, kBudget);
    zent::run_program(e);
  }
  clear_drive();
  return 0;
}
