// Numbered messages: the message file and the composition of a text with its arguments.
// Their display is console/message_display.h; the fatal path is core/errors.h.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zent {

struct Engine;

constexpr size_t kMessageRecord = 80;    // bytes per record of the message file
constexpr size_t kMessageMax = 79;       // characters of a composed text
constexpr size_t kMessageIndexSize = 177;
constexpr int16_t kMessageIndexEnd = -10000;

// The message index: the message number of every record (record k holds position k - 1),
// followed by the end marker.
const std::array<int16_t, kMessageIndexSize + 1>& message_index();
// The record that holds a message: its first position in the index plus 1; 0 when absent.
size_t message_record(int number);

// The help texts of the form screens lie beyond the messages: help line L (from 1) is the
// record at byte kHelpOffset + 80 L.
constexpr size_t kHelpOffset = 16800;
constexpr int kHelpLines = 70;

struct Messages {
  bool present = false;             // a message file was opened
  std::vector<uint8_t> file;        // its records, read whole at start-up
  // Arguments $1-$8: slices of one shared buffer of at most 79 characters.
  std::string arg_buf;
  std::array<std::pair<uint16_t, uint16_t>, 8> args{};  // offset, length
  // While a form or the table editor owns the screen it puts "-ERROR- " texts on its message
  // line through this hook (nullptr: no such screen).
  void (*screen_message_line)(Engine& e, std::string_view text) = nullptr;
};

// Opens the message file at host_path (read whole; the records after the last one the index
// can name are not read). False, with no file, when it cannot be read.
bool messages_open(Engine& e, const std::string& host_path);
// Takes the bytes of a message file (tests, the fuzz target).
void messages_load(Messages& m, std::vector<uint8_t> bytes);

// Stores argument `slot` (1-8); slot 1 empties the shared buffer first. What does not fit in
// the buffer is cut.
void set_message_arg(Messages& m, std::string_view text, int slot);
void set_message_arg(Engine& e, std::string_view text, int slot);

struct MessageText {
  std::string text;          // at most 79 characters
  bool continued = false;    // the record's last byte is a backslash
};
// The composed text of a message: empty without a file, for a number not in the index or a
// record that cannot be read. Arguments are inserted as text, never scanned again.
MessageText message_text(const Messages& m, int number);
MessageText message_text(Engine& e, int number);
// Help line L (1..kHelpLines): its record up to the first zero byte, trailing blanks cut.
// False when the file does not reach it (no file, a short file, L outside the lines).
bool help_record(const Messages& m, int line, std::string& text);
// The raw text of the record after a message's record (its continuation), up to a zero byte.
std::string message_continuation(const Messages& m, int number);

}  // namespace zent
