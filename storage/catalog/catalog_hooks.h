// Where the catalog calls the computed-columns and the password layers. Those layers
// implement these functions; storage/catalog/catalog_hooks_stub.cpp holds stand-ins until they do
// (each layer deletes its stand-in then).
#pragma once
#include <cstdint>
#include <string_view>

namespace zent {

struct Engine;

// Records the expression of computed column `column` (0-based directory index) of table
// `table` as a row of COMPCOLS (creating COMPCOLS on first need). The position of the row
// written, or 0 with an error code set when it cannot be recorded.
int32_t compcols_record(Engine& e, int table, int column, std::string_view expression);

// The 8-byte stored (scrambled, blank-filled) form of a password; "NONE" is the empty
// password that new tables and databases receive.
void password_stored_form(std::string_view password, uint8_t out[8]);

}  // namespace zent
