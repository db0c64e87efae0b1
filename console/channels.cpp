// The three output channels (screen, printer, file) and output selection.
#include <cstdlib>

#include "console/console.h"
#include "console/screen_internal.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/dos_names.h"

namespace zent {

namespace {

// Opens the printer's file at the first byte sent, for appending. A failure is remembered, so
// later bytes are dropped without a new attempt until printer_ready clears the mark.
std::FILE* printer_file(Console& c) {
  if (!c.printer.file && !c.printer.failed) {
    c.printer.file = std::fopen(c.printer.path.c_str(), "ab");
    if (!c.printer.file) c.printer.failed = true;
  }
  return c.printer.file;
}

void printer_put(Console& c, uint8_t ch) {
  if (std::FILE* f = printer_file(c)) std::fputc(ch, f);
}

// A write of the output file failed: report it with the file's name and give the file up.
void output_failed(Engine& e) {
  Console& c = e.console;
  set_message_arg(e, c.out.name, 1);
  set_error(e, kMsgOutputFileFailed);
  c.out.file.close();
  c.out.open = false;
  c.out.fill = 0;
  c.file_on = false;
  // With the file gone and no printer selected, the screen is turned back on so that output still
  // has somewhere to go.
  if (!c.printer_on) c.screen_on = true;
}

bool flush_output(Engine& e) {
  OutputFile& o = e.console.out;
  if (!o.open || o.fill == 0) return true;
  const bool ok = o.file.write(o.buf.data(), o.fill);
  // The buffer is emptied whether or not the write worked, so bytes that failed are not tried
  // again.
  o.fill = 0;
  if (!ok) output_failed(e);
  return ok;
}

void file_put(Engine& e, uint8_t ch) {
  OutputFile& o = e.console.out;
  if (!o.open) return;
  o.buf[o.fill++] = ch;
  // Flushing as soon as the buffer is full keeps `fill` below its size, so the next store stays in
  // range.
  if (o.fill == o.buf.size()) flush_output(e);
}

// Ctrl-S waiting after a piece of output: take it and pause until one more key.
void ctrl_s_pause(Engine& e) {
  const uint16_t k = key_waiting(e);
  if ((k & 0xFF) != 0x13) return;
  // The first read removes the Ctrl-S (13h) itself, the second waits for the key that resumes.
  read_key(e);
  read_key(e);
}

bool has_prefix(std::string_view device, std::string_view name) {
  // Three letters are the least for a device: PRI selects the printer, while PR is taken as a file
  // name. Case matters here.
  return name.size() >= 3 && name.size() <= device.size() && device.substr(0, name.size()) == name;
}

// Applies one output name; true when it named a file.
bool select_one(Engine& e, std::string_view name) {
  Console& c = e.console;
  switch (output_device(name)) {
    case 1: case 2: c.screen_on = true; return false;
    case 3: c.printer_on = true; return false;
    case 4: c.screen_on = c.printer_on = true; return false;
    default: break;
  }
  // NUL counts as a file but opens nothing, so selected alone it leaves every channel off and
  // discards the output.
  if (name == "NUL") return true;
  close_output(e);
  // The name is stored before the file is created because the error message needs it too.
  c.out.name = std::string(name);
  std::optional<std::string> host = dos_to_host(e.os, name, NameUse::Create);
  if (host && c.out.file.create(*host, Share::DenyNone)) {
    c.out.open = true;
    c.out.fill = 0;
    c.file_on = true;
    return true;
  }
  set_message_arg(e, c.out.name, 1);
  set_error(e, kMsgOutputFileFailed);
  c.file_on = false;
  if (!c.printer_on) c.screen_on = true;
  return true;
}

}  // namespace

void put_char(Engine& e, uint8_t ch) {
  Console& c = e.console;
  if (c.screen_on) screen_put(c, ch);
  if (c.printer_on) printer_put(c, ch);
  if (c.file_on) file_put(e, ch);
}

void put_count(Engine& e, std::string_view text, size_t n) {
  // A count beyond the end of the text is cut to its length. Ctrl-S is looked for once per piece,
  // not per character.
  text = text.substr(0, n);
  for (char ch : text) put_char(e, uint8_t(ch));
  ctrl_s_pause(e);
}

void put_text(Engine& e, std::string_view text) { put_count(e, text, text.size()); }

void new_line(Engine& e) {
  Console& c = e.console;
  if (c.screen_on) screen_new_line(c);
  if (c.printer_on) {
    printer_put(c, '\r');
    printer_put(c, '\n');
  }
  if (c.file_on) {
    file_put(e, '\r');
    file_put(e, '\n');
  }
}

void file_line_end(Engine& e) {
  if (!e.console.file_on) return;
  file_put(e, '\r');
  file_put(e, '\n');
}

bool write_output_bytes(Engine& e, std::string_view bytes) {
  OutputFile& o = e.console.out;
  // Buffered text is flushed first so that these bytes, which bypass the buffer, land after it in
  // the file.
  if (!e.console.file_on || !o.open || !flush_output(e)) return false;
  if (bytes.empty() || o.file.write(bytes.data(), bytes.size())) return true;
  output_failed(e);
  return false;
}

// Saves the channel switches and leaves just the screen on until the object goes out of scope, so
// prompts do not reach the printer or the output file.
ScreenOnly::ScreenOnly(Engine& e)
    : c_(e.console), screen_(c_.screen_on), printer_(c_.printer_on), file_(c_.file_on) {
  c_.screen_on = true;
  c_.printer_on = c_.file_on = false;
}

ScreenOnly::~ScreenOnly() {
  c_.screen_on = screen_;
  c_.printer_on = printer_;
  // A file given up meanwhile stays off.
  c_.file_on = file_ && c_.out.open;
}

void put_prompt(Engine& e, std::string_view text) {
  ScreenOnly only(e);
  put_text(e, text);
}

int output_device(std::string_view name) {
  static constexpr std::string_view kDevices[4] = {"SCREEN", "TERMINAL", "PRINTER", "BOTH"};
  for (int i = 0; i < 4; ++i)
    if (has_prefix(kDevices[i], name)) return i + 1;
  // 5 stands for a name that is no device, hence a file.
  return 5;
}

void select_output(Engine& e, std::string_view name, std::string_view second) {
  Console& c = e.console;
  // The old file is finished before the switches are cleared; select_one then turns on just what
  // is named. PRINTER with OUT.TXT as second name writes to both.
  close_output(e);
  c.screen_on = c.printer_on = false;
  const bool first_file = select_one(e, name);
  if (second.empty()) return;
  if (first_file && output_device(second) == 5) return;  // only one output file at a time
  select_one(e, second);
}

void close_output(Engine& e) {
  Console& c = e.console;
  OutputFile& o = c.out;
  if (!o.open) return;
  // Makes room for the end mark when the buffer is full.
  if (o.fill == o.buf.size() && !flush_output(e)) return;
  // 1Ah is Ctrl-Z, the DOS end-of-file mark for text files.
  o.buf[o.fill++] = 0x1A;
  // A failed flush has already reported the error and closed the file.
  if (!flush_output(e)) return;
  const bool closed = o.file.close();
  o.open = false;
  c.file_on = false;
  if (!closed) {
    set_message_arg(e, o.name, 1);
    set_error(e, kMsgOutputFileFailed);
  }
}

bool printer_ready(Engine& e) {
  // Asking again retries a sink that could not be opened before.
  e.console.printer.failed = false;
  return printer_file(e.console) != nullptr;
}

void printer_write(Engine& e, std::string_view bytes) {
  // Sends raw bytes to the printer whether or not it is selected for output.
  if (std::FILE* f = printer_file(e.console)) std::fwrite(bytes.data(), 1, bytes.size(), f);
}

void new_page(Engine& e) {
  Console& c = e.console;
  if (c.screen_on) clear_screen(e);
  // 0Ch is the form feed, the counterpart on paper and in the file of clearing the screen.
  if (c.printer_on) printer_put(c, 0x0C);
  if (c.file_on) file_put(e, 0x0C);
}

}  // namespace zent
