// Numbered messages shown on the output channels: the display of a message, warnings,
// completion notes and the commands' own error texts.
#pragma once
#include <string_view>

namespace zent {

struct Engine;

// Displays a message now, ending the line on every active channel. Without a message file:
// "Error : (n)" or "FATAL ERROR : (n)" whatever the flags say; with it, the text only while
// error messages are on.
void show_message(Engine& e, int number, bool fatal);

// A command's warning ("-WARNING- ..."): its number becomes the pending error when none is
// pending (the statement end then prints nothing more); the text is shown while error
// messages are on.
void show_warning(Engine& e, int number, std::string_view text);
// A completion note: shown only while informational messages are on; sets no error.
void show_note(Engine& e, std::string_view text);
// A command's own error text: "-ERROR- " + text and text_error (the statement ends with 501),
// or on the message line of the screen that owns it.
void show_error_text(Engine& e, std::string_view text);

}  // namespace zent
