// Console and output instructions: output selection, colours, typed input, value and
// message display, beep, new page, key wait, text files and screen blocks, clearing, and
// the built-in commands.
#include <cctype>

#include "builtins/builtins.h"
#include "commands/operand_forms.h"
#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/dos_names.h"
#include "platform/read_file.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

constexpr size_t kFileName = 70;
constexpr size_t kVarName = 8;

std::vector<ValueRef> take(const std::vector<ValueRef>& v, size_t& at, size_t n) {
  std::vector<ValueRef> out(v.begin() + std::ptrdiff_t(at), v.begin() + std::ptrdiff_t(at + n));
  at += n;
  return out;
}

std::string display_text(Engine& e, ValueRef v, int width) {
  std::string s = value_to_text(e, v);
  if (width > 0 && is_text_type(value_type(v)) && !is_null(v)) s.resize(size_t(width), ' ');
  return s;
}

// Writes a value's text; at a position the old cursor comes back and the file gets CR LF,
// without one a new line follows.
void show_value_text(Engine& e, const std::string& text, const ScreenPosition& pos) {
  Console& c = e.console;
  if (pos.given) {
    const int row = c.row, col = c.col;
    set_cursor(e, pos.row, pos.col);
    put_text(e, text);
    set_cursor(e, row, col);
    file_line_end(e);
  } else {
    put_text(e, text);
    new_line(e);
  }
}

void missing_variable(Engine& e, const std::string& name) {
  set_message_arg(e, name, 1);
  set_error(e, kMsgNoSuchVariable);
}

// 57h: output selection.
void handle_select_output(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const std::vector<ValueRef> v = pop_values(e, b == 1 ? 2 : 1);
  const std::string first = name_operand(e, v[0], kFileName, true);
  const std::string second = v.size() > 1 ? name_operand(e, v[1], kFileName, true) : "";
  select_output(e, first, second);
  reset_stack(e);
}

// 86h: colour by name, B = 1 foreground, 2 background.
void handle_colour(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const std::string name = name_operand(e, pop_value(e), 80, false);
  set_colour(e, b, name);
  reset_stack(e);
}

// Reads the typed answer into the variable by its type; false when it cannot be read.
bool store_answer(Engine& e, const std::string& name, ValueRef cur, const std::string& answer) {
  const int16_t type = cur ? value_type(cur) : int16_t(T_TEXT);
  if (is_null_text(e, answer)) {
    var_set(e, is_data_type(type) ? type : int16_t(T_TEXT), 0, nullptr, name, 0);
    return true;
  }
  if (!cur || is_text_type(type) || !is_data_type(type)) {
    var_set(e, T_TEXT, uint16_t(answer.size()), reinterpret_cast<const uint8_t*>(answer.data()), name, 0);
    return true;
  }
  std::string text = answer;
  if (type == T_TIME && text.size() <= 2 && std::isdigit(uint8_t(text[0])) &&
      (text.size() == 1 || std::isdigit(uint8_t(text[1]))))
    text += ":00:00";
  const ValueRef v = text_to_value(e, text, type);
  const int16_t got = value_type(v);
  if (got != type && !(type == T_CURRENCY && got == T_DOUBLE)) return false;
  return var_assign(e, name, v);
}

// 87h: typed input. In push order: the prompt, a maximum length when B bit 4, B AND 0Fh
// position values, the variable's name.
void handle_input(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const size_t npos = b & 0x0F;
  const bool has_max = b & 0x10;
  const std::vector<ValueRef> v = pop_values(e, int(2 + npos + (has_max ? 1 : 0)));
  size_t at = 0;
  const ValueRef prompt_v = v[at++];
  const int max_len = has_max ? value_to_integer(e, v[at++]) : -1;
  const std::vector<ValueRef> posv = take(v, at, npos);
  const std::string name = name_operand(e, v[at], kVarName, false);
  ScreenPosition pos;
  if (read_position(e, posv, pos)) {
    const std::string prompt = is_null(prompt_v) ? "" : value_to_text(e, prompt_v);
    ScreenOnly only(e);
    ValueRef cur = var_find(e, name);
    const int wanted = cur ? value_type(cur) : 0;
    const std::string answer =
        read_line(e, prompt, pos.given ? pos.row : -1, pos.given ? pos.col : -1, max_len, wanted);
    cur = var_find(e, name);
    if (!store_answer(e, name, cur, answer)) set_error(e, kMsgAnswerUnreadable);
  }
  reset_stack(e);
}

// 8Eh: error messages on/off, bind or unbind the error variable.
void handle_error_flags(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  switch (b) {
    case 0: e.vm.show_errors = true; break;
    case 1: e.vm.show_errors = false; break;
    case 2: bind_error_variable(e, name_operand(e, pop_value(e), kVarName, false)); break;
    case 3: unbind_error_variable(e); break;
    default: break;
  }
  reset_stack(e);
}

// 91h: a variable's value. In push order: the name, a width when B bit 1, B / 4 position values.
void handle_show_variable(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const size_t npos = b / 4;
  const bool has_width = b & 2;
  const std::vector<ValueRef> v = pop_values(e, int(1 + (has_width ? 1 : 0) + npos));
  size_t at = 0;
  const std::string name = name_operand(e, v[at++], kVarName, false);
  const int width = has_width ? value_to_integer(e, v[at++]) : 0;
  ScreenPosition pos;
  if (read_position(e, take(v, at, npos), pos)) {
    if (const ValueRef val = var_find(e, name)) show_value_text(e, display_text(e, val, width), pos);
    else missing_variable(e, name);
  }
  reset_stack(e);
}

// 92h: the message whose number a variable holds; B AND 0Fh position values follow the name.
void handle_show_message(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const size_t npos = b & 0x0F;
  const std::vector<ValueRef> v = pop_values(e, int(1 + npos));
  size_t at = 0;
  const std::string name = name_operand(e, v[at++], kVarName, false);
  ScreenPosition pos;
  if (read_position(e, take(v, at, npos), pos)) {
    if (const ValueRef val = var_find(e, name)) {
      if (!e.messages.present) {
        put_text(e, "-WARNING- Error message file does not exist");
        new_line(e);
      }
      if (pos.given) set_cursor(e, pos.row, pos.col);
      show_message(e, value_to_integer(e, val), false);
    } else {
      missing_variable(e, name);
    }
  }
  reset_stack(e);
}

void handle_beep(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  beep(e);
}

void handle_new_page(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  new_page(e);
}

void handle_wait_key(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  read_key(e);
}

// Shows a text file by its DOS name; 2077 with the name when it cannot be opened.
void show_text_file(Engine& e, const std::string& name) {
  const std::optional<std::string> host = dos_to_host(e.os, name, NameUse::Existing);
  std::string text, reason;  // a directory, a FIFO or a device is no text file
  if (!host || !read_regular_file(*host, text, reason)) {
    set_message_arg(e, name, 1);
    set_error(e, kMsgCannotOpenFile);
    return;
  }
  show_text_lines(e, text);
}

void handle_show_file(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  show_text_file(e, name_operand(e, pop_value(e), kFileName, true));
  reset_stack(e);
}

// C5h: a screen block. In push order: the screen's name, the module's when B bit 0, a start
// line when B bit 1. Without such a block, the text file of that name.
void handle_show_screen(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const bool has_module = b & 1, has_start = b & 2;
  const std::vector<ValueRef> v = pop_values(e, 1 + int(has_module) + int(has_start));
  size_t at = 0;
  const std::string screen = name_operand(e, v[at++], 14, true);
  const std::string module = has_module ? name_operand(e, v[at++], 14, true) : "";
  int start = -1;
  if (has_start && !read_start_line(e, v[at], start)) {
    reset_stack(e);
    return;
  }
  const int entry = has_module ? find_block(e.image.dir, BLK_SCREEN, screen, module)
                               : find_in_current_module(e, BLK_SCREEN, screen);
  if (entry < 0 && has_module) fatal_error(e, kFatalNoSuchBlock);
  if (start >= 0) set_cursor(e, start, 0);
  std::string bytes;
  if (entry >= 0 && read_block_bytes(e, entry, bytes)) show_text_lines(e, bytes);
  else show_text_file(e, name_operand(e, v[0], kFileName, true));
  reset_stack(e);
}

// C6h: write a value. In push order: the value, a position when B AND 0Fh >= 1 (two values,
// or one expanded list), a foreground colour name for this output when B >= 10h.
void handle_write_value(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const size_t npos = (b & 0x0F) >= 2 ? 2 : (b & 0x0F);
  const bool has_colour = b >= 0x10;
  const std::vector<ValueRef> v = pop_values(e, int(1 + npos + (has_colour ? 1 : 0)));
  size_t at = 0;
  const ValueRef val = v[at++];
  ScreenPosition pos;
  if (read_position(e, take(v, at, npos), pos)) {
    Console& c = e.console;
    const uint8_t saved = c.attr;
    bool ok = true;
    if (has_colour && !c.mono) {
      const int k = colour_by_name(name_operand(e, v[at], 80, false), 16);
      if (k < 0 || k == c.bg) {
        set_error(e, k < 0 ? 485 : 486);
        ok = false;
      } else {
        c.attr = uint8_t(c.bg * 16 + k);
      }
    }
    if (ok) show_value_text(e, display_text(e, val, 0), pos);
    c.attr = saved;
  }
  reset_stack(e);
}

// D2h: clear the screen (0), from a row to the bottom (1), between two rows (2).
void handle_clear(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const int n = b == 1 ? 1 : b == 2 ? 2 : 0;
  const std::vector<ValueRef> v = pop_values(e, n);
  int from = 0, to = kLastRow;
  if (n == 0) {
    clear_screen(e);
  } else if (read_start_line(e, v[0], from) && (n == 1 || read_start_line(e, v[1], to))) {
    clear_rows(e, from, to);
  }
  reset_stack(e);
}

// 5Ch: a built-in command by name, with B arguments.
void handle_native_command(Engine& e, uint8_t) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const std::vector<ValueRef> args = pop_values(e, b);
  const std::string name = name_operand(e, pop_value(e), 14, true);
  if (find_hashed(e.image.dir, name, BLK_NATIVE_PROC) < 0 || !call_native_proc(e, name, args))
    fatal_error(e, kFatalNoSuchBuiltin);
  reset_stack(e);
}

}  // namespace

void register_console_ops(HandlerTable& t) {
  t[0x57] = handle_select_output;
  t[0x86] = handle_colour;
  t[0x87] = handle_input;
  t[0x8E] = handle_error_flags;
  t[0x91] = handle_show_variable;
  t[0x92] = handle_show_message;
  t[0x96] = handle_beep;
  t[0xB2] = handle_new_page;
  t[0xB4] = handle_wait_key;
  t[0xC4] = handle_show_file;
  t[0xC5] = handle_show_screen;
  t[0xC6] = handle_write_value;
  t[0xD2] = handle_clear;
  t[0x5C] = handle_native_command;
}

}  // namespace zent
