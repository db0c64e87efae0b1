// The table lines of a form and what follows each: links, lookup names, region, fields with
// their lists and defaults, expressions with theirs.
#include <cstdlib>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "messages/messages.h"
#include "screens/form_load_internal.h"
#include "security/access.h"
#include "security/rights_rows.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/locks/locks.h"
#include "values/value.h"

namespace zent::form_load {

namespace {

// Link column names stand in slots of eight characters: columns 0 to 7, 8 to 15 and so on.
constexpr size_t kLinkSlot = 8;
constexpr size_t kDefaultPart = 39;
constexpr int kListCap = 320;  // more numbers than a joined list line of useful length holds

// Returns kFailed so that a caller can report and leave in one statement.
int column_missing(Engine& e, std::string_view name) {
  set_message_arg(e, name, 1);
  set_error(e, kMsgNoSuchColumn);
  return kFailed;
}

// Page of a screen row counted from 1, as the form's pages split the rows.
int page_of(int row) { return (row - 1) / kFormPageRows; }

// Saturating arithmetic for the derived sizes of a rectangle that the rows may make absurd.
int clamp_int(int64_t v) { return int(v < -1000000000 ? -1000000000 : v > 1000000000 ? 1000000000 : v); }

// Decides which columns link two tables: same name and same type, and for text the same length
// too. A text column of 20 does not link to a namesake of 30, and note columns do not link at all.
bool namesake(const ColumnLayout& a, const ColumnLayout& b) {
  if (a.type == T_NOTE || b.type == T_NOTE || a.type != b.type) return false;
  if (!catalog_name_equal(a.name.data(), b.name.data())) return false;
  return a.type != T_TEXT || a.length == b.length;
}

int read_links(Engine& e, FormDef& f, FormTable& t, DefinitionSource& rows, int index) {
  std::string line;
  if (!definition_line(e, rows, line)) return kFailed;
  // An empty slot is skipped, not taken as the end; a name that is not a column of this table
  // fails the load.
  for (size_t at = 0; at < line.size() && t.link_columns.size() < size_t(kMaxLinkColumns); at += kLinkSlot) {
    const std::string name = definition_name(line.substr(at, kLinkSlot));
    if (name.empty()) continue;
    if (layout_column(e, t.table, name, 0) < 0) return column_missing(e, name);
    t.link_columns.push_back(name);
  }
  const TableLayout mine = table_layout(e, t.table);
  t.link_begin = int(f.links.size());
  // All slots start as empty ranges, so a table with nothing above it has no pairs.
  t.link_end.fill(t.link_begin);
  for (int r = 0; r < index; ++r) {
    const TableLayout upper = table_layout(e, f.tables[size_t(r)].table);
    for (const std::string& name : t.link_columns) {
      const int c = layout_column(e, t.table, name, 0);
      for (size_t u = 0; u < upper.columns.size(); ++u) {
        if (!namesake(mine.columns[size_t(c)], upper.columns[u])) continue;
        // A link column pairs with at most one column of each upper table, the first namesake.
        // Pairs past kMaxLinkPairs are left out without an error.
        if (f.links.size() < size_t(kMaxLinkPairs)) f.links.push_back(LinkPair{index, c, r, int(u)});
        break;
      }
    }
    // The end is written to this slot and all later ones, and the next upper table overwrites the
    // later ones. Starting at 4, with two pairs to table 0 and one to table 1, slot 0 stays 6 and
    // the rest end as 7. pair_range and row_linked depend on this filling.
    for (int k = r; k < kMaxFormTables; ++k) t.link_end[size_t(k)] = int(f.links.size());
  }
  return 0;
}

int read_region(Engine& e, FormTable& t, DefinitionSource& rows) {
  std::string line;
  if (!definition_line(e, rows, line)) return kFailed;
  TokenReader tok(line);
  FormRegion r;
  r.lead = tok.number();
  r.rows = tok.number();
  // Values inside braces are evaluated from left to right, so the numbers are read in the order
  // they stand on the line. Written as a function call's arguments, that order would not be
  // guaranteed.
  r.area = FormRect{tok.number(), tok.number(), tok.number(), tok.number()};
  r.band = FormRect{tok.number(), tok.number(), tok.number(), tok.number()};
  r.last = tok.number();
  // A region must lie on a single page, because its fields take their page from it.
  r.page = page_of(r.area.top);
  if (page_of(r.area.bottom) != r.page) {
    set_error(e, kMsgRegionTwoPages);
    return kFailed;
  }
  t.region = r;
  return 0;
}

// The numbers of a list line that are there, at most `count` (a missing one reads 0, which
// names no expression, so none is kept for it).
int read_list(Engine& e, DefinitionSource& rows, int count, std::vector<int>& out) {
  // A count below 1 means there is no list line; reading one anyway would swallow the next
  // definition line.
  if (count < 1) return 0;
  std::string line;
  if (!definition_line(e, rows, line)) return kFailed;
  TokenReader tok(line);
  for (int i = 0; i < count && i < kListCap; ++i) {
    const std::string_view w = tok.word();
    if (w.empty()) break;
    out.push_back(word_number(w));
  }
  return 0;
}

}  // namespace

// The lines are read strictly in the order they are stored: table, links, lookup names, region,
// fields, expressions. Each optional line is read only when a flag or count announces it, so
// skipping one wrongly would shift all that follow.
int read_table(Engine& e, FormDef& f, DefinitionSource& rows, int index, const FormLoadOptions& opt) {
  std::string line;
  if (!definition_line(e, rows, line)) return kFailed;
  // The table is added before it is checked, so a failure leaves a partly filled entry in the
  // form. The reference holds throughout, since no other table is added during this call.
  FormTable& t = f.tables.emplace_back();
  t.name = definition_name(line_columns(line, 0, 7));
  // The first table line must name the form's master, which has already been found; the others are
  // looked up by name.
  if (index == 0) {
    if (!definition_names_equal(t.name, f.master_name)) {
      set_error(e, kMsgFormDoesNotFit);
      return kFailed;
    }
    t.table = f.master;
  } else {
    t.table = form_table(e, t.name);
    if (t.table < 0) return kFailed;
  }
  // The read right is checked before the table is taken for use, so a refused user does not get
  // that far.
  if (opt.check_rights && !check_access(e, t.table, AccessKind::Read)) return kFailed;
  if (opt.take_tables && e.storage.multi_user &&
      use_table(e, f.mode == FormMode::Edit ? "EDIT" : "ENTER", t.table) != 0)
    return kFailed;
  TokenReader counts(line_columns(line, 8, 21));
  t.field_count = counts.number();
  t.expr_count = counts.number();
  t.third = counts.number();
  t.fg = colour(e, line, 22);
  t.bg = colour(e, line, 25);
  // Colours are inherited: a field without one takes the table's, and a table without one takes
  // the form's.
  if (t.fg == kNoColour) t.fg = f.fg;
  if (t.bg == kNoColour) t.bg = f.bg;
  TokenReader tok(line_from(line, 31));
  t.region_token = tok.number();
  t.options = tok.number();
  t.lookup_flag = tok.number();
  // Only a form with a single table is refused here.
  if (opt.check_mode && f.mode == FormMode::Enter && f.table_count == 1 && !t.allows_add()) {
    set_error(e, kMsgFormNotForEnter);
    return kFailed;
  }
  if (read_links(e, f, t, rows, index) != 0) return kFailed;
  if (t.lookup_flag != 0) {
    if (!definition_line(e, rows, line)) return kFailed;
    TokenReader names(line);
    for (std::string_view w = names.word(); !w.empty() && t.lookup_names.size() < size_t(kMaxLookupNames);
         w = names.word())
      t.lookup_names.push_back(definition_name(w));
  }
  // The last decimal digit announces a region, whatever the sign: 1, 11 and -21 do, 12 does not.
  // It is read before the fields because read_fields needs its page.
  if (std::abs(t.region_token) % 10 == 1 && read_region(e, t, rows) != 0) return kFailed;
  if (read_fields(e, f, t, rows) != 0) return kFailed;
  return read_exprs(e, f, t, rows, opt);
}

int read_fields(Engine& e, FormDef& f, FormTable& t, DefinitionSource& rows) {
  const TableLayout layout = table_layout(e, t.table);
  for (int i = 0; i < t.field_count; ++i) {
    FieldLine fl;
    if (!read_field_line(e, rows, fl)) {
      set_error(e, kMsgFormDoesNotFit);
      return kFailed;
    }
    const std::string& line = fl.line;
    FormField fd;
    fd.name = definition_name(line_columns(line, 0, 7));
    int type = fixed_number(line, 9, 12);
    fd.variable = fixed_number(line, 13, 13) == 1;
    // Type 0 never names a usable field, so the form no longer fits its table.
    if (type == 0) return field_misfit(e, t.name);
    if (fd.variable) {
      // For a variable this is its place among the form's fields, not a table column, so code that
      // reads rows must test variable first.
      fd.column = int(t.fields.size());
      // A type out of range becomes text for a variable, whereas a column with a bad type fails
      // the load.
      if (type < 0 || type > T_NOTE) type = T_TEXT;
      make_variable(e, fd.name, type);
    } else {
      fd.column = layout_column(e, t.table, fd.name, 0);
      if (fd.column < 0) return column_missing(e, fd.name);
      // A negative type in the catalogue marks a computed column. The form's own type may be
      // negative only for such a column, and it is kept without the sign.
      fd.computed = cd_type(column_def(e.storage, layout.columns[size_t(fd.column)].column)) < 0;
      if (type < 0 && !fd.computed) return field_misfit(e, t.name);
      type = std::abs(type);
    }
    fd.type = type;
    // The first token from column 8 covers the type and variable-flag columns.
    TokenReader rect(line_columns(line, 8, 30));
    rect.word();
    fd.rect = FormRect{rect.number(), rect.number(), rect.number(), rect.number()};
    fd.options = fixed_number(line, 31, 33);
    fd.fg = colour(e, line, 34);
    fd.bg = colour(e, line, 37);
    if (fd.fg == kNoColour) fd.fg = t.fg;
    if (fd.bg == kNoColour) fd.bg = t.bg;
    TokenReader tail(line_from(line, kDefaultPart));
    fd.stored = tail.number();
    // The two counts are read in order, and they tell how many numbers the list lines after the
    // field hold.
    const int first_count = tail.number(), second_count = tail.number();
    if (fl.continued) {
      fd.default_text = fl.default_text;
      // A default that does not fit the field's type is refused at load, not when a row is
      // entered.
      if (!default_fits(e, fd.default_text, fd.type)) return field_misfit(e, t.name);
    }
    // Both edges belong to the field: columns 10 to 19 give width 10, and rows 3 to 4 then give
    // size 20. The 64-bit sums are clamped before they are stored.
    fd.width = clamp_int(int64_t(fd.rect.right) - fd.rect.left + 1);
    fd.size = clamp_int((int64_t(fd.rect.bottom) - fd.rect.top + 1) * fd.width);
    // In a region the rectangle is relative to the band, so its rows say nothing about the page.
    if (t.region) {
      fd.page = t.region->page;
    } else {
      fd.page = page_of(fd.rect.top);
      if (page_of(fd.rect.bottom) != fd.page) {
        set_error(e, kMsgFieldTwoPages);
        return kFailed;
      }
    }
    // The lists come in the order of their counts, and both belong to this field, so they must be
    // read before the next field line.
    if (read_list(e, rows, first_count, fd.recalc) != 0) return kFailed;
    if (read_list(e, rows, second_count, fd.second) != 0) return kFailed;
    t.fields.push_back(std::move(fd));
  }
  (void)f;
  return 0;
}

// Runs after read_fields, because each expression is tied to the fields that bear its target's
// name.
int read_exprs(Engine& e, FormDef& f, FormTable& t, DefinitionSource& rows, const FormLoadOptions& opt) {
  (void)f;
  for (int i = 0; i < t.expr_count; ++i) {
    std::string line;
    if (!definition_line(e, rows, line)) return kFailed;
    FormExpr x;
    x.target = definition_name(line_columns(line, 0, 7));
    TokenReader tok(line_from(line, 8));
    x.type = tok.number();
    x.variable = tok.number() == 1;
    x.kind = tok.number();
    x.required = tok.number() == 1;
    x.has_default = tok.number() == 1;
    // What remains of the line after the numbers is the expression; leading blanks and equal signs
    // are taken off, so " = A + B" becomes "A + B".
    std::string_view text = tok.rest();
    while (!text.empty() && (text.front() == ' ' || text.front() == '=')) text.remove_prefix(1);
    x.text = std::string(text);
    if (x.type < 1) return field_misfit(e, t.name);
    if (x.variable) {
      make_variable(e, x.target, x.type);
    } else {
      x.column = layout_column(e, t.table, x.target, 0);
      if (x.column < 0) return column_missing(e, x.target);
    }
    bool compiled = false;
    if (x.kind == 1) {
      // Compiled into a work area of full size, which is then cut to the bytes used before it is
      // kept.
      std::vector<uint8_t> work(kWorkAreaSize);
      CompileInfo info;
      if (expr_compile_value(e, x.text, work.data(), work.size(), &info)) {
        work.resize(info.size);
        x.code = std::move(work);
        compiled = true;
      }
    } else if (x.kind == kLookupValue || x.kind == kLookupRow) {
      const int at = t.lookups.add(e, x.text, x.kind, opt.check_rights);
      // A result of -1 ends the load at once; any other negative one goes through the general
      // message below.
      if (at == -1) return kFailed;
      x.lookup = at;
      compiled = at >= 0;
    }
    if (!compiled) {
      // The general text is shown only when no error is pending, so a more exact message is not
      // covered up.
      if (e.vm.pending_error == 0) show_error_text(e, "Invalid expression definition in form");
      return kFailed;
    }
    if (x.has_default) {
      // The default stands on a line of its own after the expression and must be read here, or the
      // next expression would start on it.
      if (!definition_line(e, rows, line)) return kFailed;
      x.default_text = line;
      if (!default_fits(e, x.default_text, x.type)) return field_misfit(e, t.name);
    }
    // Taken before the push_back below, so it is the place this expression will have.
    const int index = int(t.exprs.size());
    for (FormField& fd : t.fields)
      if (definition_names_equal(fd.name, x.target)) {
        // When two expressions share a target, the later one wins. The field also takes the
        // expression's type in place of the one on its own line.
        fd.expr = index;
        fd.type = x.type;
      }
    t.exprs.push_back(std::move(x));
  }
  return 0;
}

}  // namespace zent::form_load
