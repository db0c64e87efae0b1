/*
 * Overwrites the whole site with the current shape, loads and level, so even -1 is remembered.
 */
#include "vm/var_sites.h"

#include "engine/engine.h"
#include "values/variables.h"

namespace zent {

int16_t site_entry_refresh(Engine& e, VarSite& site, ValueRef name) {
  const int16_t entry = var_entry_of(e, text_view(name));
  site = VarSite{name, e.values.shape, e.image.loads, e.vm.param_level, entry};
  return entry;
}

}  // namespace zent
