// Block calls, transfer of control and the helpers around them.
#include <cctype>
#include <cstring>

#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/ops_internal.h"

namespace zent {

InvokeResult block_call(Engine& e, int entry, const std::vector<ValueRef>& params) {
  Machine& vm = e.vm;
  vm.param_level += 1;
  set_parameters(e, vm.param_level, params);
  if (vm.depth + 1 >= kMaxLevels) fatal_error(e, kFatalNestedTooDeeply);
  const BlockEntry& be = e.image.dir.entries[size_t(entry)];
  vm.depth += 1;
  CallFrame& f = vm.frames[size_t(vm.depth)];
  f.ret = vm.cur;
  f.temp_mark = temp_mark(e);
  vm.expect_type[size_t(vm.depth)] = kAnyType;
  uint32_t seg = 0;
  const CodeAddr at = block_address(e, entry, &seg);
  f.blk_offset = be.addr;
  f.blk_size = be.size;
  f.blk_seg = seg;
  f.residency = LOADED;
  f.blk_entry = int16_t(entry);
  InvokeResult r = run_code(e, at);
  // level_return
  vm.cur = f.ret;
  const TempMark mark = f.temp_mark;
  vm.depth -= 1;
  vm.param_level -= 1;
  if (e.exchange.block) close_load_block(e, vm.depth + 1);
  return_to_level(e, vm.depth, vm.cur);
  // The result is copied into the caller's area whatever it refers to (the callee's
  // block may be overwritten by the next load, and its parameter variables are replaced
  // by the next call at this level); the generic null is a constant and stays itself.
  if (r.kind == ResultKind::Value && r.value && r.value != generic_null(e)) {
    TempCopy keep(r.value);
    temp_reset(e, mark);
    r.value = keep.materialize(e);
  } else {
    temp_reset(e, mark);
  }
  return r;
}

void transfer_control(Engine& e, const std::string& name) {
  const int entry = find_hashed(e.image.dir, name, BLK_MODULE);
  if (entry < 0) fatal_error(e, kFatalNoSuchBlock);
  const BlockEntry& be = e.image.dir.entries[size_t(entry)];
  Machine& vm = e.vm;
  if (e.exchange.block) close_load_block(e);
  vm.depth = 0;
  vm.param_level = 0;
  temp_reset(e, vm.frames[0].temp_mark);
  vm.expect_type[0] = kAnyType;
  uint32_t seg;
  if (e.image.from_file) {
    seg = load_block(e, be.addr, be.size, false);
    vm.frames[0].blk_offset = be.addr;
    vm.frames[0].blk_size = be.size;
    vm.frames[0].blk_seg = seg;
    vm.frames[0].residency = LOADED;
    vm.frames[0].blk_entry = int16_t(entry);
  } else {
    seg = e.image.code_base + be.addr / 16;
  }
  vm.restart = code_at(e, seg, be.size, 0);
  throw RestartRequest{};
}

}  // namespace zent
