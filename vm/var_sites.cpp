#include "vm/var_sites.h"

#include "engine/engine.h"
#include "values/variables.h"

namespace zent {

int16_t site_entry(Engine& e, ValueRef name) {
  // The offset in the code area tells the sites apart (and a value elsewhere is none).
  const uintptr_t at = uintptr_t(name) - uintptr_t(e.image.area);
  if (at >= e.image.area_bytes || !is_text_type(value_type(name)) || text_length(name) > 8) return -1;
  VarSite& s = e.vm.var_sites[(at >> 1) % kVarSites];
  const uint32_t shape = e.values.shape;
  if (s.at == name && s.shape == shape && s.loads == e.image.loads && s.level == e.vm.param_level) return s.entry;
  const int16_t entry = var_entry_of(e, text_view(name));
  s = VarSite{name, shape, e.image.loads, e.vm.param_level, entry};
  return entry;
}

}  // namespace zent
