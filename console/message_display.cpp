/*
 * Sends numbered messages, warnings, notes and command error texts to the output channels through
 * put_text and new_line. The flags in e.vm decide what is displayed, and pending_error and
 * text_error carry the outcome on to later code. A fatal error first forces the channels and flags
 * so that its message can appear, then leaves through program_exit and does not come back.
 */
#include "console/message_display.h"

#include <string>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"

namespace zent {

// Overwrites whatever number is pending, unlike show_warning, which keeps the first one.
void set_error(Engine& e, int number) { e.vm.pending_error = number; }

// The fatal flag changes only the wording used without a message file, such as "FATAL ERROR :
// (30002)". With a file and error messages off, the bell and the line end still go out, but no
// text.
void show_message(Engine& e, int number, bool fatal) {
  if (e.console.bell) beep(e);
  if (!e.messages.present) {
    put_text(e, fatal ? "FATAL ERROR : " : "Error : ");
    put_text(e, "(" + std::to_string(number) + ")");
  } else if (e.vm.show_errors) {
    const MessageText m = message_text(e, number);
    put_text(e, m.text);
    if (m.continued) {
      new_line(e);
      put_text(e, message_continuation(e.messages, number));
    }
  }
  new_line(e);
}

void fatal_error(Engine& e, int n) {
  Console& c = e.console;
  // The channel selection is not restored: the program ends.
  c.screen_on = true;
  c.printer_on = c.file_on = false;
  // show_message consults show_errors when a message file is present, so a program that had
  // switched errors off would otherwise end with a blank line.
  e.vm.show_errors = true;
  e.vm.show_messages = true;
  if (!c.ended) show_message(e, kFatalMessageBase + n, true);
  // Seen also when the last screen is not shown at the end (it went to a --screen file).
  if (!c.print_at_end) {
    // Without a message file the note carries the number alone, as in "zent: fatal error 30002".
    const std::string text = e.messages.present ? message_text(e, kFatalMessageBase + n).text : "";
    c.end_note += "zent: fatal error " + std::to_string(kFatalMessageBase + n) + (text.empty() ? "" : ": " + text) + "\n";
  }
  program_exit(e, 1);
}

void show_warning(Engine& e, int number, std::string_view text) {
  // Only the first warning of a series sets the number, but the text of each later one is still
  // shown.
  if (e.vm.pending_error == 0) {
    e.vm.pending_error = number;
    if (e.vm.show_errors) e.vm.msg_rearm = false;
  }
  if (!e.vm.show_errors) return;
  if (e.console.bell) beep(e);
  put_text(e, text);
  new_line(e);
}

void show_note(Engine& e, std::string_view text) {
  if (!e.vm.show_messages) return;
  put_text(e, text);
  new_line(e);
}

void show_error_text(Engine& e, std::string_view text) {
  // An installed handler takes over completely: no bell, no prefix, and text_error stays as it
  // was.
  if (e.messages.screen_message_line) {
    e.messages.screen_message_line(e, text);
    return;
  }
  if (e.console.bell) beep(e);
  put_text(e, "-ERROR- ");
  put_text(e, text);
  new_line(e);
  e.vm.text_error = true;
}

}  // namespace zent
