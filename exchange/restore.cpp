// The restore: the disk loop, the kinds of lines, the settings groups and the rows.
#include "exchange/restore.h"

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "exchange/line_reader.h"
#include "exchange/load.h"
#include "exchange/load_values.h"
#include "exchange/restore_internal.h"
#include "messages/messages.h"
#include "platform/dos_names.h"
#include "platform/file.h"
#include "security/access.h"
#include "security/passwords.h"
#include "storage/definitions/definitions.h"
#include "storage/keys/keys.h"
#include "storage/locks/locks.h"
#include "values/formats.h"
#include "values/settings.h"
#include "values/value_store.h"
#include "values/variables.h"

namespace zent {

namespace {

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
// A word that counts only when no letter or digit follows it.
bool starts_word(std::string_view s, std::string_view p) { return starts(s, p) && (s.size() == p.size() || !alnum(s[p.size()])); }

char quote(const Engine& e) { return char(e.values.fmt.quotes); }

// Marks a setting as changed. With a database open this needs owner rights, without one it is
// always done; the setting itself has been applied by the caller either way.
void record(Engine& e, uint32_t bit) {
  if (!e.storage.open || owner_rights(e)) e.values.settings.changed |= bit;
}

// "SET QUOTES=NULL" was read: the 11 lines after it.
void restore_quotes(RestoreFile& f) {
  Engine& e = f.e;
  FormatSettings& fmt = e.values.fmt;
  std::string line;
  if (!f.next(line)) return;
  if (!line.empty()) {
    // The quote character is the last one on its line. It has to be set before the other fields,
    // because they are cut out with quote(e).
    fmt.quotes = uint8_t(line.back());
    record(e, kStoredQuotes);
  }
  uint8_t* const targets[] = {&fmt.delimit, &fmt.semi, &fmt.plus, &fmt.single, &fmt.many};
  const uint32_t bits[] = {kStoredDelimit, kStoredSemi, kStoredPlus, 0, 0};
  for (size_t i = 0; i < 5; ++i) {
    // Each setting takes two lines, the first passed over and the second holding the value, which
    // with the opening line makes 1 + 5 * 2 = 11. A field longer than one character leaves the
    // setting as it was; an empty one sets it to 0.
    if (!f.next(line) || !f.next(line)) return;
    const std::optional<std::string> c = quoted_field(line, quote(e));
    if (!c || c->size() > 1) continue;
    *targets[i] = c->empty() ? 0 : uint8_t((*c)[0]);
    if (bits[i]) record(e, bits[i]);
  }
}

void restore_sequences(RestoreFile& f, std::string date_line) {
  Engine& e = f.e;
  // The caller has already read the date line, and the time line is taken from the file here. In
  // both, the sequence is the fourth word, and a line with fewer words leaves its setting alone.
  std::vector<std::string> w = line_words(date_line, quote(e));
  if (w.size() >= 4) {
    e.values.fmt.date_seq = parse_date_sequence(w[3]);
    record(e, kStoredDateSequence);
  }
  std::string line;
  if (!f.next(line)) return;
  w = line_words(line, quote(e));
  if (w.size() >= 4) {
    e.values.fmt.time_seq = parse_time_sequence(w[3]);
    record(e, kStoredTimeSequence);
  }
}

// "SET CASE ..." was read: the flags, the null text, the orders, the currency, the tolerance.
void restore_flags(RestoreFile& f, const std::string& first) {
  Engine& e = f.e;
  const char q = quote(e);
  std::string line = first;
  bool* const flags[] = {&e.values.fmt.case_sensitive, &e.values.fmt.autoskip, &e.values.fmt.reverse,
                         &e.console.bell};
  const uint32_t bits[] = {kStoredCase, kStoredAutoskip, kStoredReverse, kStoredBell};
  // The first flag is on the line already read, so only the other three fetch a new one. Lines are
  // matched to flags by their order, not by name, and anything but ON as the third word switches
  // the flag off.
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0 && !f.next(line)) return;
    const std::vector<std::string> w = line_words(line, q);
    *flags[i] = w.size() >= 3 && w[2] == "ON";
    record(e, bits[i]);
  }
  if (!f.next(line)) return;
  if (std::optional<std::string> t = quoted_field(line, q)) {
    while (!t->empty() && t->back() == ' ') t->pop_back();
    if (!t->empty() && t->size() <= 4) {
      set_null_text(e, *t);
      record(e, kStoredNull);
    }
  }
  if (!f.next(line)) return;
  restore_sequences(f, line);
  if (!f.next(line)) return;
  {
    const std::vector<std::string> w = line_words(line, q);
    // Parts that are absent have fallbacks: the present symbol and places stay, the symbol is a
    // suffix unless the word is PREFIX, and the letter is B. The change is recorded only if
    // set_currency accepts the whole set.
    std::string symbol = e.values.fmt.currency_symbol;
    if (std::optional<std::string> s = quoted_field(line, q); s && !s->empty() && s->size() <= 4) symbol = *s;
    const bool suffix = !(w.size() > 3 && w[3] == "PREFIX");
    int32_t places = e.values.currency_places;
    if (w.size() > 4) read_integer(e, w[4], places);
    const char letter = w.size() > 5 && !w[5].empty() ? w[5][0] : 'B';
    if (set_currency(e, symbol, suffix, places, letter)) record(e, kStoredCurrency);
  }
  if (!f.next(line)) return;
  const std::vector<std::string> w = line_words(line, q);
  double tol = 0;
  if (w.size() >= 3 && read_float(e, w[2], true, tol).accepted()) {
    set_tolerance(e, float(tol));
    record(e, kStoredTolerance);
  }
}

void restore_pictures(RestoreFile& f, const std::string& first) {
  Engine& e = f.e;
  // The date picture is on the line already read, the time picture on the next, and the two
  // sequence lines follow. A line without a quoted field is still used up, so the later ones keep
  // their places.
  if (std::optional<std::string> p = quoted_field(first, quote(e))) {
    set_date_picture(e, *p);
    record(e, kStoredDateFormat);
  }
  std::string line;
  if (!f.next(line)) return;
  if (std::optional<std::string> p = quoted_field(line, quote(e))) {
    set_time_picture(e, *p);
    record(e, kStoredTimeFormat);
  }
  if (!f.next(line)) return;
  restore_sequences(f, line);
}

// The disk prompt of the file; false when the user answered N (the rest of the file skipped).
bool restore_disk_prompt(RestoreFile& f) {
  Engine& e = f.e;
  std::string line, prompt;
  // Five lines belong to the prompt, and the third holds its text. A file that ends among them is
  // treated like the answer Y.
  for (int i = 0; i < 5; ++i) {
    if (!f.next(line)) return true;
    if (i == 2) prompt = quoted_field(line, quote(e)).value_or("");
  }
  var_set_text(e, "YESNO", "E");
  while (true) {
    const std::string answer = read_line(e, prompt, -1, -1, -1, T_TEXT);
    // The answer stays in YESNO, where restore_database looks for an E once the file is done.
    var_set_text(e, "YESNO", answer);
    if (!answer.empty() && (answer[0] == 'Y' || answer[0] == 'y')) return true;
    if (!answer.empty() && (answer[0] == 'N' || answer[0] == 'n')) return false;
  }
}

// A block of rows into the named table, read from the same file up to its end row.
void restore_rows(RestoreFile& f, const std::string& line) {
  Engine& e = f.e;
  const std::vector<std::string> w = line_words(line, quote(e));
  if (w.size() < 2) return;
  LoadSession s;
  if (f.back) {
    // The loader reads from the file itself; nothing is ever given back before a LOAD line.
    f.back.reset();
  }
  if (load_start(e, s, w[1], {}) != 0) {
    // The rows still belong to this block: skip them up to the end row.
    show_and_clear_error(e);
    std::string row;
    while (read_row(f.r, row, char(e.values.fmt.plus)).status == LineStatus::Line) {
      RowValues values(row, quote(e), char(e.values.fmt.delimit));
      LoadValue v;
      // The same test as in load_row, so a quoted "end" among the data does not stop the skipping
      // early.
      if (values.next(v) && !v.quoted && load_command(v.text, true) == LoadCommand::End) break;
    }
    return;
  }
  {
    KeyHold keys(e, s.table);
    load_from_reader(e, s, f.r);
  }
  // A fault from the reading is put back only if load_finish left no error of its own;
  // restore_lines then shows it.
  const int fault = e.vm.pending_error;
  load_finish(e, s);
  if (fault != 0 && e.vm.pending_error == 0) set_error(e, fault);
}

}  // namespace

// A line given back is delivered first, and once; after that, lines come from the file. Any status
// other than Line gives false, so to the callers a reading fault looks like the end of the file.
bool RestoreFile::next(std::string& line) {
  if (back) {
    line = std::move(*back);
    back.reset();
    return true;
  }
  const LineStatus st = r.next(line, kRestoreLineMax, true);
  return st == LineStatus::Line;
}

// Kinds are told apart by upper-case beginnings, and after SET one letter is enough. END, COLUMNS
// and TABLES must stand as whole words, so a line beginning with ENDDATE is not taken for END.
LineKind line_kind(std::string_view l) {
  if (starts(l, "SET Q")) return LineKind::Quotes;
  if (starts(l, "SET D")) return LineKind::Pictures;
  if (starts(l, "SET C")) return LineKind::Flags;
  if (starts(l, "SET V")) return LineKind::LastDisk;
  if (starts(l, "CLEAR ")) return LineKind::DiskPrompt;
  if (starts(l, "DEFINE ")) return LineKind::Define;
  if (starts_word(l, "END")) return LineKind::End;
  if (starts(l, "LOAD ")) return LineKind::Load;
  if (starts(l, "PASSWORDS")) return LineKind::Passwords;
  if (starts(l, "VIEW ")) return LineKind::View;
  if (starts(l, "GRANT ")) return LineKind::Grant;
  if (starts(l, "BUILD ")) return LineKind::Build;
  if (starts(l, "OWNER ")) return LineKind::Owner;
  if (starts(l, "USER ")) return LineKind::User;
  if (starts_word(l, "COLUMNS")) return LineKind::Columns;
  if (starts_word(l, "TABLES")) return LineKind::Tables;
  return LineKind::None;
}

bool restore_lines(Engine& e, LineReader& r) {
  RestoreFile f(e, r);
  std::string line;
  while (f.next(line)) {
    // The handlers read the lines that belong to their group through f, so this loop sees only the
    // line that opens a group.
    switch (line_kind(line)) {
      case LineKind::Quotes: restore_quotes(f); break;
      case LineKind::Flags: restore_flags(f, line); break;
      case LineKind::Pictures: restore_pictures(f, line); break;
      case LineKind::DiskPrompt:
        // N gives up the rest of this file only; returning true lets restore_database ask for the
        // next disk.
        if (!restore_disk_prompt(f)) return true;
        break;
      // The E makes restore_database leave its disk loop after this file.
      case LineKind::LastDisk: var_set_text(e, "YESNO", "E"); break;
      case LineKind::Define: {
        // A name with a directory is restored into the current one.
        std::string name = rest_after_words(line, 1);
        const size_t cut = name.find_last_of("\\/:");
        if (cut != std::string::npos) name = name.substr(cut + 1);
        if (definition_block_open(e)) define_end(e);
        define_begin(e, name);
        break;
      }
      case LineKind::End:
        if (definition_block_open(e)) define_end(e);
        break;
      case LineKind::Owner: set_owner_password(e, scrambled_password(e, rest_after_words(line, 1)), false); break;
      case LineKind::User: set_user_clear(e, rest_after_words(line, 1)); break;
      case LineKind::Columns: restore_columns(f); break;
      case LineKind::Tables: restore_tables(f); break;
      case LineKind::View: restore_view(f, line); break;
      case LineKind::Passwords: restore_passwords(f); break;
      case LineKind::Grant: restore_grant(f, line); break;
      case LineKind::Build: restore_key(f, line); break;
      case LineKind::Load: restore_rows(f, line); break;
      case LineKind::None: break;
    }
    // Errors are shown line by line and do not stop the restore. end_command is called here also
    // for handlers that returned before reaching their own call.
    show_and_clear_error(e);
    end_command(e);
    if (abort_prompt(e)) return false;
  }
  return true;
}

void restore_database(Engine& e, std::string_view name, bool cut) {
  // Restoring into the open database replaces its definition: its owner only (186).
  if (e.storage.open && !check_owner(e)) return;
  // Y lets the loop start; a leading E, typed by the user or set by the lines of a file, ends it.
  var_set_text(e, "YESNO", "Y");
  while (true) {
    const ValueRef yesno = var_find(e, "YESNO");
    if (!yesno) break;
    // The variable is looked up afresh for each disk. If it is gone the loop ends, and if it is no
    // longer a text it counts as an empty answer, which asks for another disk.
    const std::string answer = is_text_type(value_type(yesno)) ? std::string(text_view(yesno)) : std::string();
    if (!answer.empty() && (answer[0] == 'E' || answer[0] == 'e')) break;
    beep(e);
    put_text(e, "Please insert next disk... ");
    new_line(e);
    const std::string typed = read_line(e, "Press [ENTER] to continue, or E to exit.", -1, -1, -1, T_TEXT);
    new_line(e);
    var_set_text(e, "YESNO", typed);
    if (!typed.empty() && (typed[0] == 'E' || typed[0] == 'e')) break;
    File file;
    // A name that was cut is not looked up at all and fails like a file that cannot be opened.
    const std::optional<std::string> host = cut ? std::nullopt : dos_to_host(e.os, name, NameUse::Existing);
    if (!host || !file.open(*host, Access::ReadOnly, Share::DenyWrite)) {
      set_message_arg(e, name, 1);
      set_error(e, kMsgCannotOpenFile);
      break;
    }
    LineReader reader(file);
    const bool go_on = restore_lines(e, reader);
    file.close();
    if (!go_on) break;
  }
  // Closes a definition still open after an abort or after a file that had no END line.
  if (definition_block_open(e)) define_end(e);
  if (e.vm.show_messages) {
    put_text(e, " Switch input back to keyboard");
    new_line(e);
  }
}

}  // namespace zent
