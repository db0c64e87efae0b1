// Lookup with the system names, the error variable and parameter variables.
#include "core/ascii.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/clock.h"
#include "values/temp_area.h"
#include "values/var_internal.h"
#include "values/variables.h"

namespace zent {

namespace {

// The value of a system name, or nullptr.
ValueRef system_value(Engine& e, const VarName& n) {
  // A system name needs "#" and at least one more character. The rest is compared in upper case,
  // so "#date" finds the date.
  if (n.len < 2 || n.bytes[0] != '#') return nullptr;
  std::string rest;
  for (size_t i = 1; i < n.len; ++i) {
    const char c = n.bytes[i];
    rest += ascii_upper(c);
  }
  ValueStore& s = e.values;
  if (rest == "DATE") {
    // The value is refreshed at each lookup in one fixed place, so a reference from an earlier
    // lookup changes with it. The same holds for the time.
    wr32(s.date_now, uint32_t(today_day_number(e)));
    return s.date_now;
  }
  if (rest == "TIME") {
    wr32(s.time_now, uint32_t(seconds_now(e)));
    return s.time_now;
  }
  if (rest == "PI") return s.pi;
  if (rest == "QXCODE") return s.qxcode;
  return nullptr;
}

}  // namespace

// System names come first, then the bound error variable, then the entries, so a system name hides
// an entry of the same name. The error variable has no entry: its value is filled in from the last
// error code at the moment of the lookup.
ValueRef var_find(Engine& e, std::string_view name) {
  VarName n = make_var_name(name);
  if (ValueRef v = system_value(e, n)) return v;
  if (is_error_name(e.values, n)) {
    wr32(e.values.error_value, uint32_t(e.vm.last_error));
    return e.values.error_value;
  }
  const int16_t i = resolve_entry(e, n);
  return i >= 0 ? e.values.entries[size_t(i)].ref : nullptr;
}

// Gives -1 for system names and the error variable, because their values do not live in an entry.
int16_t var_entry_of(Engine& e, std::string_view name) {
  VarName n = make_var_name(name);
  if (is_system_name(n) || is_error_name(e.values, n)) return -1;
  return resolve_entry(e, n);
}

// The entry must be a valid index, not the -1 of var_entry_of. With copy_text on, text is handed
// out as a temporary copy; other types are returned as references to the live value.
ValueRef var_read_entry(Engine& e, int16_t entry) {
  ValueRef v = e.values.entries[size_t(entry)].ref;
  if (e.values.copy_text && is_text_type(value_type(v))) return temp_copy(e, v);
  return v;
}

ValueRef var_read(Engine& e, std::string_view name) {
  ValueRef v = var_find(e, name);
  if (v && e.values.copy_text && is_text_type(value_type(v))) return temp_copy(e, v);
  return v;
}

// Returns false without setting an error when the name is #QXCODE or already bound; a null name or
// an existing variable of another type than integer does set one.
bool bind_error_variable(Engine& e, std::string_view name) {
  ValueStore& s = e.values;
  const VarName n = make_var_name(name);
  if (is_null_name(n)) {
    set_error(e, kMsgNullName);
    return false;
  }
  std::string upper;
  for (char c : n.view()) upper += ascii_upper(c);
  if (upper == "#QXCODE" || is_error_name(s, n)) return false;
  const int16_t existing = find_entry(s, n);
  if (existing >= 0) {
    if (value_type(s.entries[size_t(existing)].ref) != T_INTEGER) {
      set_error(e, kMsgErrorVariableType);
      return false;
    }
    // The ordinary variable gives way, since var_find would answer with the error code before
    // reaching its entry.
    remove_entry(e, existing);
  }
  // Done only after all checks, so a refused name leaves the earlier binding in force.
  unbind_error_variable(e);
  s.shape += 1;
  s.error_bound = true;
  s.error_name = n.bytes;
  return true;
}

void unbind_error_variable(Engine& e) {
  ValueStore& s = e.values;
  if (!s.error_bound) return;
  // The name is saved and the binding dropped first, so that the last error code is then stored
  // under what is an ordinary name again.
  const std::string old(s.error_name.data());
  s.shape += 1;
  s.error_bound = false;
  s.error_name = {};
  var_set_integer(e, old, e.vm.last_error);
}

// The first value at level 2 becomes "%1-2". Lists are opened into their items, a null reference
// becomes the generic null, and values after the ninth are ignored. Only as many parameters as
// there are items are replaced; higher numbers at that level are not touched.
void set_parameters(Engine& e, int level, const std::vector<ValueRef>& values) {
  // Copies first: clearing an old parameter may free the space a value lies in.
  std::vector<TempCopy> items;
  auto add = [&](const uint8_t* v) {
    if (items.size() == 9) return;
    if (!v) v = e.values.generic_null;
    if (!is_data_type(value_type(v))) fatal_error(e, kFatalInvalidType);
    items.emplace_back(v);
  };
  for (ValueRef v : values) {
    if (v && value_type(v) == T_LIST) {
      for (size_t i = 0; i < list_count(v); ++i) add(list_item(v, i));
    } else {
      add(v);
    }
  }
  for (size_t k = 0; k < items.size(); ++k) {
    const std::string name = "%" + std::to_string(k + 1) + "-" + std::to_string(level);
    var_clear(e, name);
    const TempCopy& c = items[k];
    // A text payload starts with its 16-bit length, which is passed separately; other types pass
    // length 0.
    if (is_text_type(c.type())) {
      var_set(e, c.type(), rd16(c.payload()), c.payload() + 2, name, 0);
    } else {
      var_set(e, c.type(), 0, c.payload(), name, 0);
    }
  }
}

}  // namespace zent
