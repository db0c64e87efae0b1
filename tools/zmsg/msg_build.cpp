/*
 * Turns the numbered text source into the fixed-record message file. A first pass over the lines
 * collects messages and help lines in maps; a second stage compares them with the message index,
 * works out which records are free, and lays the texts into a zero-filled image. Problems are
 * appended to one error string instead of ending the work, so a single run reports as many as it
 * can. The image is meaningful only when that string stays empty, which is also the return value.
 */
#include "tools/zmsg/msg_build.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "console/cp437.h"
#include "messages/messages.h"

namespace zent {

namespace {

constexpr std::string_view kSignature = "ZENT message file";

// One message while its source is read. continued is separate from the text because a bare "+"
// line makes a valid, empty continuation.
struct Entry {
  int line = 0;
  std::string text;
  std::string continuation;
  bool continued = false;
};

// On failure out keeps the characters converted so far, and callers go on checking that part after
// reporting the error.
bool to_cp437(std::string_view utf8, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t u;
    size_t n = decode_utf8(utf8.substr(i), u);
    if (n == 0 || u == 0xFFFD) return false;
    const int b = unicode_to_cp437(u);
    // Zero is refused along with negative results: records are padded with zero bytes, so a zero
    // inside a text would look like its end.
    if (b <= 0) return false;
    out += char(b);
    i += n;
  }
  return true;
}

void error(std::string& errors, int line, const std::string& msg) {
  errors += std::to_string(line) + ": " + msg + "\n";
}

// max counts CP437 bytes, not UTF-8 bytes, because the text is converted first. The placeholder
// rules apply to the first line of a message; continuations and help lines are checked for length
// alone.
void check_text(std::string& errors, int line, const std::string& t, size_t max, bool placeholders) {
  if (t.size() > max)
    error(errors, line, "text of " + std::to_string(t.size()) + " characters; at most " + std::to_string(max));
  if (placeholders)
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] == '$' && (i + 1 >= t.size() || t[i + 1] < '1' || t[i + 1] > '8'))
        error(errors, line, "'$' must be followed by an argument number 1-8");
  if (placeholders && !t.empty() && t.back() == '\\')
    error(errors, line, "a final backslash would be removed from the text");
}

// "help L TEXT": help line L (1..kHelpLines) of the form screens, shown cut to 78 characters.
constexpr size_t kHelpTextMax = 78;
void take_help_line(std::string& errors, int line_no, std::string_view rest, std::map<int, std::string>& help) {
  const size_t space = rest.find(' ');
  const std::string number(rest.substr(0, space));
  char* stop = nullptr;
  const long n = std::strtol(number.c_str(), &stop, 10);
  // *stop catches trailing characters such as "12x", and the range test also catches numbers too
  // large for strtol, which returns its limit for them.
  if (number.empty() || *stop != '\0' || n < 1 || n > kHelpLines)
    return error(errors, line_no, "a help line must be numbered 1-" + std::to_string(kHelpLines));
  std::string text;
  if (!to_cp437(space == std::string_view::npos ? std::string_view() : rest.substr(space + 1), text))
    error(errors, line_no, "a character that CP437 does not have");
  check_text(errors, line_no, text, kHelpTextMax, false);
  // emplace keeps the first text of a repeated help line, whereas a repeated message is
  // overwritten below. Either way the build fails.
  if (!help.emplace(int(n), text).second) error(errors, line_no, "help line " + number + " is given twice");
}

}  // namespace

bool build_message_file(std::string_view source, std::vector<uint8_t>& out, std::string& errors) {
  errors.clear();
  std::map<int, Entry> entries;
  std::map<int, std::string> help;
  int last = 0;
  bool have_last = false;
  int line_no = 0;
  size_t pos = 0;
  // With <=, a source ending in a newline yields one more, empty line, and an empty source yields
  // one. end_line below takes that extra line off again: "a\nb\n" counts 3 lines and reports at 2.
  while (pos <= source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::string text;
    if (line[0] == '+') {
      std::string_view rest = line.substr(1);
      if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
      if (!have_last) {
        error(errors, line_no, "a continuation line without a message before it");
        continue;
      }
      Entry& e = entries[last];
      if (e.continued) error(errors, line_no, "a message has at most one continuation line");
      if (!to_cp437(rest, text)) error(errors, line_no, "a character that CP437 does not have");
      check_text(errors, line_no, text, kMessageRecord, false);
      e.continuation = text;
      e.continued = true;
      continue;
    }
    if (line.substr(0, 5) == "help ") {
      take_help_line(errors, line_no, line.substr(5), help);
      // Forgets the message before it, so a "+" line after a help line is refused. Comments and
      // empty lines do not come between a message and its continuation.
      have_last = false;
      continue;
    }
    const size_t space = line.find(' ');
    const std::string number(line.substr(0, space));
    char* stop = nullptr;
    const long n = std::strtol(number.c_str(), &stop, 10);
    // The empty test matters because strtol reads an empty string as 0, which is within the range:
    // a line starting with a blank would pass as message 0.
    if (number.empty() || *stop != '\0' || n < -32768 || n > 32767) {
      error(errors, line_no, "a line must start with a message number");
      have_last = false;
      continue;
    }
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (message_record(int(n)) == 0) error(errors, line_no, "message " + number + " is not in the index");
    if (entries.count(int(n))) error(errors, line_no, "message " + number + " is given twice");
    if (!to_cp437(rest, text)) error(errors, line_no, "a character that CP437 does not have");
    check_text(errors, line_no, text, kMessageMax, true);
    entries[int(n)] = Entry{line_no, text, "", false};
    last = int(n);
    have_last = true;
  }

  const auto& index = message_index();
  // A record is free when its index position repeats an earlier number: lookups never reach it.
  std::set<int> seen;
  // Record numbers start at 1, since record 0 holds the signature; index position i therefore
  // belongs to record i + 1.
  std::vector<bool> free_record(kMessageIndexSize + 2, false);
  for (size_t i = 0; i < kMessageIndexSize; ++i) {
    if (!seen.insert(index[i]).second) free_record[i + 1] = true;
  }
  // A missing text is told at the end of the source, where it could be added.
  const int end_line = std::max(1, line_no - (source.empty() || source.back() == '\n' ? 1 : 0));
  std::vector<int> missing;
  for (int number : seen)
    if (!entries.count(number)) missing.push_back(number);
  if (!missing.empty()) {
    std::string text = "message " + std::to_string(missing[0]) + " has no text";
    if (missing.size() > 1) {
      text += ", nor have " + std::to_string(missing.size() - 1) + " more:";
      for (size_t i = 1; i < missing.size(); ++i) text += " " + std::to_string(missing[i]);
    }
    error(errors, end_line, text);
  }

  // One record more than the index has entries, for the signature at the front. The zero fill
  // doubles as the padding after each text.
  out.assign((kMessageIndexSize + 1) * kMessageRecord, 0);
  std::copy(kSignature.begin(), kSignature.end(), out.begin());
  std::vector<bool> used(kMessageIndexSize + 2, false);
  for (const auto& [number, e] : entries) {
    const size_t k = message_record(number);
    // Record 0 is the answer for a number outside the index. That was reported while reading;
    // writing it would overwrite the signature.
    if (k == 0) continue;
    uint8_t* rec = out.data() + k * kMessageRecord;
    // Errors do not stop the build, so an overlong text can arrive here, and the clamp keeps it
    // within its record.
    std::copy_n(e.text.begin(), std::min(e.text.size(), kMessageMax), rec);
    used[k] = true;
    if (!e.continued) continue;
    // A continuation may take the following record only if it lies inside the index, no lookup
    // reaches it, and nothing has claimed it.
    if (k + 1 > kMessageIndexSize || !free_record[k + 1] || used[k + 1]) {
      error(errors, e.line, "message " + std::to_string(number) + " cannot be continued: the next record is in use");
      continue;
    }
    used[k + 1] = true;
    // The last byte of the record marks the continuation. With 80-byte records, record 5 starts at
    // 400, its mark is at 479 and the second line starts at 480. A text of at most 79 characters
    // never reaches the mark.
    rec[kMessageRecord - 1] = '\\';
    std::copy_n(e.continuation.begin(), std::min(e.continuation.size(), kMessageRecord), rec + kMessageRecord);
  }
  // The extra slot is there because a help line is addressed by its number directly, which leaves
  // slot 0 unwritten. Without help lines the file ends after the index records.
  if (!help.empty()) out.resize(kHelpOffset + (size_t(kHelpLines) + 1) * kMessageRecord, 0);
  for (const auto& [n, text] : help)
    std::copy_n(text.begin(), text.size(), out.data() + kHelpOffset + size_t(n) * kMessageRecord);
  return errors.empty();
}

}  // namespace zent
