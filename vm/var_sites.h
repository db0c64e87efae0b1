// Variable instructions find their variable once per code site: the name operand that a
// literal in the code area gives is remembered with the entry it found, and asked again only
// when the variable store's shape, the code area or the parameter level changed since.
#pragma once
#include <concepts>
#include <cstdint>

#include "values/value.h"
#include "vm/machine.h"

namespace zent {

struct Engine;

// Looks the name up again and remembers what it found in `site`.
int16_t site_entry_refresh(Engine& e, VarSite& site, ValueRef name);

// The entry of the ordinary variable that `name` (a popped name operand) finds, or -1 when it
// finds none, is no text of at most 8 characters in the code area, or names a system name or
// the error variable: the caller then takes the path by name. Inline, for every variable
// instruction; a template only so that it compiles where the engine is complete.
template <class E>
  requires std::same_as<E, Engine>
inline int16_t site_entry(E& e, ValueRef name) {
  // The offset in the code area tells the sites apart (and a value elsewhere is none).
  const uintptr_t at = uintptr_t(name) - uintptr_t(e.image.area);
  if (at >= e.image.area_bytes || !is_text_type(value_type(name)) || text_length(name) > 8) return -1;
  VarSite& s = e.vm.var_sites[(at >> 1) % kVarSites];
  if (s.at == name && s.shape == e.values.shape && s.loads == e.image.loads && s.level == e.vm.param_level)
    return s.entry;
  return site_entry_refresh(e, s, name);
}

}  // namespace zent
