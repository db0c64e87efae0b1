#include "vm/var_sites.h"

#include "startup/engine.h"
#include "startup/program_image.h"
#include "values/variables.h"

namespace zent {

int16_t site_entry(Engine& e, ValueRef name) {
  if (!in_code_area(e, name) || !is_text_type(value_type(name)) || text_length(name) > 8) return -1;
  const uintptr_t a = reinterpret_cast<uintptr_t>(name);
  VarSite& s = e.vm.var_sites[((a >> 1) ^ (a >> 10)) % kVarSites];
  const uint32_t shape = e.values.shape;
  if (s.at == name && s.shape == shape && s.loads == e.image.loads && s.level == e.vm.param_level) return s.entry;
  const int16_t entry = var_entry_of(e, text_view(name));
  s = VarSite{name, shape, e.image.loads, e.vm.param_level, entry};
  return entry;
}

}  // namespace zent
