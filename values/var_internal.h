// Internals shared by the variable store's files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/value_store.h"

namespace zent {

struct Engine;

// A variable name as stored: at most 8 characters, cut at a zero byte, with its letters
// upper-cased into one word (names compare without regard to case) and its bucket.
struct VarName {
  std::array<char, kVarNameField> bytes{};
  size_t len = 0;
  uint64_t folded = 0;
  uint8_t hash = 0;
  std::string_view view() const { return {bytes.data(), len}; }
};

VarName make_var_name(std::string_view name);
bool names_equal(const std::array<char, kVarNameField>& stored, const VarName& n);
// The bucket of a folded name: the sum of its upper-cased characters modulo the buckets.
uint8_t folded_hash(uint64_t folded);
// A null used as a name: empty or starting with byte FFh.
bool is_null_name(const VarName& n);
bool is_system_name(const VarName& n);
bool is_error_name(const ValueStore& s, const VarName& n);

// The entry of exactly this name, or -1.
int16_t find_entry(const ValueStore& s, const VarName& n);
// find_entry; for "%" and one digit with no such variable, the parameter name
// "%<digit>-<param_level>" (written to `n`) is looked up instead.
int16_t resolve_entry(Engine& e, VarName& n);

// A new variable holding a text or a fixed payload (8 bytes read).
int16_t new_text_variable(Engine& e, const VarName& n, int16_t type, const std::string& chars);
int16_t new_fixed_variable(Engine& e, const VarName& n, int16_t type, const uint8_t* payload8);
// Replaces the storage of an existing variable.
void store_text(Engine& e, int16_t entry, int16_t type, const std::string& chars);
void store_fixed(Engine& e, int16_t entry, int16_t type, const uint8_t* payload8);
void remove_entry(Engine& e, int16_t entry);

inline bool entry_is_text(const VarEntry& v) { return v.ref && is_text_type(value_type(v.ref)); }

}  // namespace zent
