// The current USER, owner rights, and the statements that set the USER, the owner password
// and the read and modify passwords of a table. Password operands arrive as compiled code
// holds them: scrambled (security/scramble.h); typed passwords are clear.
#pragma once
#include <string_view>

#include "security/scramble.h"

namespace zent {

struct Engine;

// The key table in use: --password-key, else the engine's own.
const PasswordKey& password_key(const Engine& e);

// The USER as clear text ("NONE" when none was given). Never shown anywhere.
std::string_view current_user(const Engine& e);
// Whether the USER has owner rights on the open database: its owner password is NONE or
// equals the USER. False when no database is open. Sets no error.
bool owner_rights(const Engine& e);

// Whether a stored (scrambled) password field matches the USER; a field standing for no
// password never matches.
bool stored_matches_user(const Engine& e, const uint8_t field[8]);

// Sets the USER from a scrambled literal: above 8 characters (`too_long`) or a character
// outside 32..126 is message 198 and the USER stays. An empty text is NONE.
bool set_user_scrambled(Engine& e, std::string_view scrambled, bool too_long);
// Sets the USER from clear text (the prompt, the restore), with the same checks.
bool set_user_clear(Engine& e, std::string_view clear);
// Asks "Enter your password:" and reads up to 8 keys, showing nothing; [ESC] keeps the USER.
void prompt_user(Engine& e);

// The one way a password leaves in clear: the definition dump's OWNER, USER, RPW and MPW
// lines, whose format the restore reads. Only for a user with owner rights; the text without
// trailing blanks ("NONE" for no password). False, nothing given, otherwise.
bool password_for_dump(const Engine& e, const uint8_t field[8], Secret& out);
bool user_for_dump(const Engine& e, Secret& out);

// The owner password of the open database (a scrambled operand): 93, 198, 186; the USER
// becomes the value; a changed one is stored and confirmed. 0 or -1. (The definition block
// and RENAME call it.)
int set_owner_password(Engine& e, std::string_view scrambled, bool too_long);
// The read (modify false) or modify password of a table (a scrambled operand; "NONE"
// removes it): 93, 198, 2038 with the name, 186; the catalog entry is written back. 0 or -1.
int set_table_password(Engine& e, std::string_view table, std::string_view scrambled, bool too_long,
                       bool modify);

}  // namespace zent
