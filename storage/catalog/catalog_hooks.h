// Where the catalog calls the computed-columns and the password layers, which implement
// these functions (storage/computed/computed_define.cpp, security/passwords.cpp).
#pragma once
#include <cstdint>
#include <string_view>

namespace zent {

struct Engine;

// Records the expression of computed column `column` (0-based directory index) of table
// `table` as a row of COMPCOLS (creating COMPCOLS on first need), typing the column from
// its expression when `type` is 0 and checking the result against it otherwise. The
// position of the row written, or 0 with an error code set when it cannot be recorded.
int32_t compcols_record(Engine& e, int table, int column, int type, int length, std::string_view expression);

// The 8-byte stored (scrambled, blank-filled) form of a password under the engine's key
// table; "NONE" is the empty password that new tables and databases receive.
void password_stored_form(const Engine& e, std::string_view password, uint8_t out[8]);

}  // namespace zent
