// What the files of the definition statements share.
#pragma once
#include <string>
#include <string_view>

namespace zent {

struct Engine;

// Whether a statement of the block may run: outside a block it is refused with an error
// text, in a block whose begin failed with the begin's error; a closed database is error 93.
bool definition_statement_allowed(Engine& e);

// A catalog name as it is shown: at most 8 characters, trailing blanks off.
std::string definition_name_text(std::string_view name);

}  // namespace zent
