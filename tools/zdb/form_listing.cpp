/*
 * Prints the stored definition of one form as readable text. command_form opens the database
 * through SharedDatabase, fetches the definition rows and has the engine's own form reader build a
 * FormDef, which list_form prints with the help of list_table. If the reader refuses the form, the
 * raw rows are printed instead, followed by the message the engine left in its state and on its
 * headless screen. The result is 0 for a listing, 1 when the database cannot be used or the form
 * is refused, and 2 when no such form is found.
 */
#include "tools/zdb/form_listing.h"

#include <string>
#include <vector>

#include "core/message_numbers.h"
#include "engine/engine.h"
#include "screens/definition_rows.h"
#include "screens/load_form.h"
#include "console/console.h"
#include "security/scramble.h"
#include "tools/zdb/export_shared.h"

namespace zent::zdb {

namespace {

// A colour that is not set prints as "default", as in "7 on default".
std::string colours(int fg, int bg) {
  auto one = [](int c) { return c == kNoColour ? std::string("default") : std::to_string(c); };
  return one(fg) + " on " + one(bg);
}

// An empty list prints as "-" so that the line keeps its shape.
std::string numbers(const std::vector<int>& v) {
  std::string s;
  for (int n : v) s += (s.empty() ? "" : " ") + std::to_string(n);
  return s.empty() ? "-" : s;
}

std::string rect(const FormRect& r) {
  return "rows " + std::to_string(r.top) + "-" + std::to_string(r.bottom) + " columns " + std::to_string(r.left) +
         "-" + std::to_string(r.right);
}

// The first -1 ends the list, and whatever follows it is not printed. A title is added even when
// there are no items: none; title "X".
std::string menu(const FormMenu& m) {
  std::string s;
  for (int item : m.items) {
    if (item == -1) break;
    const std::string_view word = menu_item_word(item);
    s += (s.empty() ? "" : ", ") + std::to_string(item) + " " + (word.empty() ? "(none)" : std::string(word));
  }
  return (s.empty() ? "none" : s) + (m.title.empty() ? "" : "; title \"" + m.title + "\"");
}

const char* kind_name(int kind) { return kind == 1 ? "value" : kind == 2 ? "lookup" : "row lookup"; }

// The index counts from 0 and is printed from 1. The tables before it in f.tables are needed too,
// since the link pairs refer to them.
void list_table(std::FILE* out, const FormDef& f, size_t index) {
  const FormTable& t = f.tables[index];
  std::fprintf(out, "table %zu %s: %d fields, %d expressions, third count %d, colours %s\n", index + 1,
               t.name.c_str(), t.field_count, t.expr_count, t.third, colours(t.fg, t.bg).c_str());
  std::fprintf(out, "  options %d: change %s, delete %s, add %s, delete lower rows %s\n", t.options,
               t.change_rule() == 0 ? "no" : t.change_rule() == 1 ? "asking" : "yes", t.allows_delete() ? "yes" : "no",
               t.allows_add() ? "yes" : "no", t.deletes_lower() ? "yes" : "no");
  std::string links;
  for (const std::string& c : t.link_columns) links += (links.empty() ? "" : " ") + c;
  std::fprintf(out, "  link columns: %s\n", links.empty() ? "-" : links.c_str());
  for (size_t r = 0; r < index; ++r) {
    // The pairs of all earlier tables lie one after another in f.links, each group starting where
    // the one before ended. With link_begin 4 and link_end 6, 6, 9, the first table has pairs 4
    // and 5, the second none and the third 6 to 8. link_end must hold an entry for each earlier
    // table.
    const int begin = r == 0 ? t.link_begin : t.link_end[r - 1];
    std::string pairs;
    for (int p = begin; p < t.link_end[r]; ++p) {
      const LinkPair& lp = f.links[size_t(p)];
      // Column numbers are stored from 0 and printed from 1: column 0 linked to upper column 2
      // shows as "1=3".
      pairs += (pairs.empty() ? "" : " ") + std::to_string(lp.column + 1) + "=" + std::to_string(lp.upper_column + 1);
    }
    std::fprintf(out, "  link pairs with %s (column numbers): %s\n", f.tables[r].name.c_str(),
                 pairs.empty() ? "-" : pairs.c_str());
  }
  if (!t.lookup_names.empty()) {
    std::string names;
    for (const std::string& n : t.lookup_names) names += (names.empty() ? "" : " ") + n;
    std::fprintf(out, "  lookup names: %s\n", names.c_str());
  }
  if (t.region)
    std::fprintf(out, "  region: %d rows, %s, band %s, page %d, tokens %d and %d\n", t.region->rows,
                 rect(t.region->area).c_str(), rect(t.region->band).c_str(), t.region->page, t.region->lead,
                 t.region->last);
  for (const FormField& fd : t.fields) {
    // The variable flag is tested first, so a field with both flags set is listed as a variable.
    std::fprintf(out, "  field %s: %s, type %d, %s, width %d, size %d, page %d, options %d, colours %s\n",
                 fd.name.c_str(), fd.variable ? "variable" : fd.computed ? "computed column" : "column", fd.type,
                 rect(fd.rect).c_str(), fd.width, fd.size, fd.page, fd.options, colours(fd.fg, fd.bg).c_str());
    // The last two arguments are both empty without a default text, so the line then ends after
    // the second list. The quoted temporary lives until fprintf returns, which keeps its c_str
    // valid.
    std::fprintf(out, "    stored %d, recalculates %s, second list %s%s%s\n", fd.stored, numbers(fd.recalc).c_str(),
                 numbers(fd.second).c_str(), fd.default_text.empty() ? "" : ", default ",
                 fd.default_text.empty() ? "" : ("\"" + fd.default_text + "\"").c_str());
  }
  for (size_t i = 0; i < t.exprs.size(); ++i) {
    const FormExpr& x = t.exprs[i];
    std::fprintf(out, "  expression %zu -> %s %s, type %d, %s%s: %s\n", i + 1, x.variable ? "variable" : "column",
                 x.target.c_str(), x.type, kind_name(x.kind), x.required ? ", required" : "", x.text.c_str());
    // Value expressions (kind 1) are passed over, and a negative lookup means there is none to
    // index. An index past the end makes at() throw rather than read beyond the lookups.
    if (x.kind != 1 && x.lookup >= 0 && t.lookups.at(size_t(x.lookup)).reuses >= 0)
      std::fprintf(out, "    shares the row of an earlier lookup\n");
    if (x.has_default) std::fprintf(out, "    default \"%s\"\n", x.default_text.c_str());
  }
}

void list_form(std::FILE* out, const FormDef& f) {
  std::fprintf(out, "form %s: master %s, %d tables, %d text lines (%zu kept), %d pages\n", f.name.c_str(),
               f.master_name.c_str(), f.table_count, f.text_count, f.text_lines.size(), f.pages);
  // A form whose single table allows no adding has no use for ENTER, even if its own options
  // permit it. With several tables this second test does not apply. The line below names the
  // reason that holds.
  const bool enter_ok = f.usable_with_enter() && !(f.table_count == 1 && !f.tables[0].allows_add());
  std::fprintf(out, "options %d: ENTER %s, EDIT %s, clear before %s, clear after %s, status lines %s\n", f.options,
               enter_ok ? "yes" : f.usable_with_enter() ? "no (message 47: the table allows no adding)" : "no (message 47)",
               f.usable_with_edit() ? "yes" : "no (message 556)", f.clears_at_start() ? "yes" : "no",
               f.clears_at_end() ? "yes" : "no", f.shows_status_lines() ? "yes" : "no");
  // Only whether a password is set is printed, not the password itself.
  std::fprintf(out, "colours %s; passwords: read %s, modify %s\n", colours(f.fg, f.bg).c_str(),
               is_no_password(f.read_password.view()) ? "none" : "set",
               is_no_password(f.modify_password.view()) ? "none" : "set");
  std::fprintf(out, "EDIT menu: %s\n", menu(f.edit_menu).c_str());
  std::fprintf(out, "ENTER menu: %s\n", menu(f.enter_menu).c_str());
  for (size_t i = 0; i < f.tables.size(); ++i) list_table(out, f, i);
  // The lines of all pages stand in one list. Pages are printed from 0 but rows from 1, so the
  // line at index kFormPageRows is page 1, row 1.
  for (size_t i = 0; i < f.text_lines.size(); ++i)
    std::fprintf(out, "text %zu (page %zu, row %zu): %s\n", i + 1, i / kFormPageRows, i % kFormPageRows + 1,
                 f.text_lines[i].c_str());
}

// The error and warning texts the engine showed on its headless screen.
std::string shown_text(const Engine& e) {
  // Gives the first screen line that begins with one of the two markers, without its trailing
  // blanks, or an empty text when there is none.
  const std::string screen = screen_text(e.console);
  size_t at = 0;
  while (at < screen.size()) {
    size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.rfind("-ERROR- ", 0) == 0 || line.rfind("-WARNING- ", 0) == 0) return line;
    at = end + 1;
  }
  return {};
}

// The first message argument is kept as a position and length within arg_buf. A range that runs
// past the buffer gives an empty text, where substr could throw.
std::string argument(const Engine& e) {
  const auto& [at, len] = e.messages.args[0];
  if (len == 0 || size_t(at) + len > e.messages.arg_buf.size()) return {};
  return e.messages.arg_buf.substr(at, len);
}

}  // namespace

int command_form(const DatabaseFiles& files, const std::string& name, std::FILE* out, std::FILE* err) {
  SharedDatabase db;
  std::string note;
  const SharedDatabase::Opened opened = db.open(files.stem, files.paths[0], note);
  // Locked and Unlocked both go on, since the engine has the database open in either case. Busy
  // has its own text because open sets no note for it.
  if (opened == SharedDatabase::Opened::Busy || opened == SharedDatabase::Opened::Closed) {
    std::fprintf(err, "zdb: %s\n",
                 opened == SharedDatabase::Opened::Busy ? "another user keeps the database; try again later"
                                                        : note.c_str());
    return 1;
  }
  Engine& e = db.engine();
  std::vector<std::string> rows;
  // A missing FORMS table and a missing form both end with 2, but each gets its own message.
  const DefinitionLookup found = read_definition_rows(e, "FORMS", "FNAME", "FDATA", name, rows);
  if (found != kDefinitionFound) {
    std::fprintf(err, "zdb: %s\n",
                 found == kDefinitionTableMissing ? "the database has no forms (message 400)"
                                                  : ("form " + name + " does not exist (message 498)").c_str());
    return 2;
  }
  FormDef f;
  f.name = name;
  FormLoadOptions opt;
  opt.check_mode = false;
  opt.take_tables = false;
  opt.select_rows = false;
  opt.check_rights = false;
  ListedDefinitionRows src(rows);
  if (read_form(e, f, src, FormMode::Edit, opt) == 0) {
    list_form(out, f);
    // The form is given back while db, which owns the engine, is still alive.
    free_form(e, f);
    return 0;
  }
  std::fprintf(out, "form %s: %zu rows\n", name.c_str(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) std::fprintf(out, "row %zu: %s\n", i + 1, rows[i].c_str());
  // The numbered error comes first; the text_error flag counts only when none is pending, and 0
  // means that neither was set.
  const int n = e.vm.pending_error ? e.vm.pending_error : e.vm.text_error ? kErrorTextShown : 0;
  const std::string arg = argument(e), shown = shown_text(e);
  // Error 47 with the argument ORDERS reads "message 47 (ORDERS)", followed by the screen line if
  // one was found. For kErrorTextShown the argument is left out.
  std::string what = "message " + std::to_string(n) + (arg.empty() || n == kErrorTextShown ? "" : " (" + arg + ")");
  if (!shown.empty()) what += ": " + shown;
  std::fprintf(out, "refused: %s\n", what.c_str());
  // The refusal goes to both streams, so it is seen even when the listing is sent to a file.
  std::fprintf(err, "zdb: form %s is refused: %s\n", name.c_str(), what.c_str());
  return 1;
}

}  // namespace zent::zdb
