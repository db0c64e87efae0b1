// The reading state of one restored file, shared by the settings and the definition lines.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;
class LineReader;

constexpr size_t kRestoreLineMax = 256;

enum class LineKind {
  None, Quotes, Pictures, Flags, DiskPrompt, Define, End, Load, LastDisk, Passwords, View, Grant, Build,
  Owner, User, Columns, Tables,
};
LineKind line_kind(std::string_view line);

// Words separated by blanks and "="; a word that begins with the quote character runs to
// a single one (a doubled one stands for one) and is given without its quotes.
std::vector<std::string> line_words(std::string_view line, char quote);
// The first quoted field of a line (without its quotes), or nothing.
std::optional<std::string> quoted_field(std::string_view line, char quote);

struct RestoreFile {
  RestoreFile(Engine& en, LineReader& rd) : e(en), r(rd) {}
  Engine& e;
  LineReader& r;
  std::optional<std::string> back;  // a line read ahead and given back

  // The next line (at most 256 characters, the rest dropped); false at the end.
  bool next(std::string& line);
  void give_back(std::string line) { back = std::move(line); }
};

// The definition lines; each reads the lines of its block.
void restore_columns(RestoreFile& f);
void restore_tables(RestoreFile& f);
void restore_view(RestoreFile& f, const std::string& head);
void restore_passwords(RestoreFile& f);
void restore_grant(RestoreFile& f, const std::string& head);
void restore_key(RestoreFile& f, const std::string& line);
// A password of the file turned into the form compiled code supplies (scrambled).
std::string scrambled_password(const Engine& e, std::string_view clear);
// The rest of a line after its first `words` words (blanks after them skipped), trailing
// blanks removed: a password keeps its blanks and "=" signs.
std::string rest_after_words(std::string_view line, size_t words);

}  // namespace zent
