// The variable store: named variables with up to 8 significant characters compared
// without regard to case, numeric slots, the text heap, the system variables #DATE,
// #TIME, #PI and #QXCODE, the error variable and the parameter variables.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "values/value.h"

namespace zent {

struct Engine;

// The value of a name: a system name, the error variable, the variable itself, or for
// "%" and one digit the parameter "%<digit>-<param_level>". nullptr when there is none.
ValueRef var_find(Engine& e, std::string_view name);
// var_find, with a TEXT or NOTE copied into the temporary area when copy_text is set.
ValueRef var_read(Engine& e, std::string_view name);

// For callers that remember the entry a name found (the interpreter's code sites): valid
// while values.shape has not moved and the parameter level is the same.
// The entry of the ordinary variable `name` finds (the parameter form "%<digit>" included);
// -1 for system names, the error variable and names of no variable.
int16_t var_entry_of(Engine& e, std::string_view name);
// var_read and var_assign of such an entry.
ValueRef var_read_entry(Engine& e, int16_t entry);
bool var_assign_entry(Engine& e, int16_t entry, const uint8_t* ref);

// Assigns a value given as type, payload and length (TEXT/NOTE: `data` are the
// characters, `length` their count; the empty text is stored as the TEXT null form;
// fixed types: `data` is the payload, nullptr meaning the null). A new variable takes
// the value's type; an existing one keeps its type and converts by the assignment
// table (message 2178 when it cannot). `declared` 1..8 first declares the variable with
// that type (as var_declare). A null name (empty or starting with byte FFh): message
// 2177. System names and the error variable: ignored. False when nothing was assigned.
bool var_set(Engine& e, int16_t type, uint16_t length, const uint8_t* data, std::string_view name,
             int16_t declared);
// var_set from a value reference (any arena, the text heap included).
bool var_assign(Engine& e, std::string_view name, const uint8_t* ref);
// A TEXT variable; the empty text is stored as the TEXT null form (command-line
// arguments).
bool var_set_text(Engine& e, std::string_view name, std::string_view text);
bool var_set_integer(Engine& e, std::string_view name, int32_t v);

// Declares a variable of `type`: a new one holds the null of the type, an existing one
// is converted (message 2178 and unchanged when it cannot be).
void var_declare(Engine& e, std::string_view name, int16_t type);
// Removes a variable (the error variable's name: removes the binding).
void var_clear(Engine& e, std::string_view name);
// Empties the store: every variable and the error-variable binding go.
void var_clear_all(Engine& e);

// Binds `name` as the error variable (message 85 when an existing variable of that
// name is not an INTEGER). False when the binding did not change.
bool bind_error_variable(Engine& e, std::string_view name);
// The bound variable becomes an ordinary INTEGER holding last_error.
void unbind_error_variable(Engine& e);

// Creates "%k-<level>" for k = 1..9 from the values in push order, each item of an
// expanded list counting as one value; further values are ignored.
void set_parameters(Engine& e, int level, const std::vector<ValueRef>& values);

// Every variable (name as stored, value), in entry order.
std::vector<std::pair<std::string, ValueRef>> list_variables(const Engine& e);

}  // namespace zent
