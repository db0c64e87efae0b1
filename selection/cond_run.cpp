/*
 * Opens a selection's condition for one table and then tests rows against it. Opening copies the
 * condition's bytes into the run, reads a view from that copy, replaces it when the condition is
 * held in a variable, and then derives the limit, the key terms and the IN lists from the final
 * view. Each row test evaluates that view through a plan and updates the row counter and limit
 * kept in the run. One walk over the condition code serves both key terms and view terms, with a
 * different recorder for each. Failures return -1, and an error already pending is kept.
 */
#include "selection/cond_run.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "console/console.h"
#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/cond_compare.h"
#include "expr/operators/compare.h"
#include "messages/messages.h"
#include "platform/bytes.h"
#include "program/opcode_list.h"
#include "selection/select_hooks.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/db_files.h"
#include "storage/rows/rows_format.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {


constexpr uint8_t kGroupJump = 0x5A, kPushRelative = 0x64, kPushAbsolute = 0x65, kEvaluate = 0xF3;
constexpr uint8_t kSetExpected = 0x9C, kSeparator = 0xFF;
// The walk treats the ends differently: a term before 58h is shown, one before ADh is not, and 59h
// ends the walk without showing what precedes it.
constexpr uint8_t kAnd = 0x6C, kEnd = 0x58, kEndNot = 0xAD, kEndEmpty = 0x59;
constexpr uint8_t kEq = 0x72, kIsNull = 0x71, kEqa = 0x79, kBetween = 0xEE;
constexpr uint8_t kFetchRow0 = 0xEA, kFetchRow1 = 0xA0;

bool is_connector(uint8_t op) { return op >= 0x6C && op <= 0x6F; }
bool is_sequence_end(uint8_t op) { return op == kEnd || op == kEndNot || op == kEndEmpty; }

// The length of the instruction at pc by its operand layout in the instruction list; 0 when
// it cannot be stepped over or runs past the code.
enum class Layout : uint8_t { None, B, W, BBB, L, D, B_D, W_D, B_w_D, w_D, w_w_D, W_W, B_B_bytes_w_D };

uint32_t instruction_length(const uint8_t* code, uint32_t size, uint32_t pc) {
  // Built once, on the first call. An opcode absent from the list keeps the zero value,
  // Layout::None, and so counts as one byte.
  static const std::array<Layout, 256> kLayouts = [] {
    std::array<Layout, 256> t{};
#define ZENT_LAYOUT(op, mnemonic, layout, guard, status) t[op] = Layout::layout;
    ZENT_OPCODES(ZENT_LAYOUT)
#undef ZENT_LAYOUT
    return t;
  }();
  uint32_t n = 0;
  switch (kLayouts[code[pc]]) {
    case Layout::None: n = 1; break;
    case Layout::B: n = 2; break;
    case Layout::W: n = 3; break;
    case Layout::BBB: n = 4; break;
    case Layout::W_W: n = 5; break;
    case Layout::L:
      if (pc + 3 > size) return 0;
      n = 3 + rd16(code + pc + 1);
      break;
    // Only the low 12 bits of the word are the data length: a word of 2005h gives 3 + 5 = 8 bytes.
    case Layout::D:
      if (pc + 3 > size) return 0;
      n = 3 + (rd16(code + pc + 1) & 0x0FFF);
      break;
    default: return 0;  // command layouts never stand in a condition
  }
  return pc + n <= size ? n : 0;
}

// The name a push-constant at pc names (a TEXT of 1-8 characters), or "" when none.
std::string_view pushed_name(const uint8_t* code, uint32_t size, uint32_t origin, uint32_t pc) {
  // The operand is the address of a value whose type word lies in the two bytes before it, so an
  // address below 2 is refused. The length word and then the characters must also end inside the
  // code. With origin 3, a relative operand of 20 means offset 23. The returned view points into
  // the code.
  if (pc + 3 > size || (code[pc] != kPushRelative && code[pc] != kPushAbsolute)) return {};
  const uint16_t w = rd16(code + pc + 1);
  const uint32_t at = code[pc] == kPushRelative ? uint16_t(origin + w) : w;
  if (at < 2 || at + 2 > size || value_type(code + at) != T_TEXT) return {};
  const uint16_t n = text_length(code + at);
  if (n == 0 || n > 8 || at + 2 + n > size) return {};
  return text_view(code + at);
}

// One term met by the walk: where its code lies, its separators and its instruction.
struct TermCode {
  const uint8_t* code;
  // `last` is the offset of the term's final instruction, its operator, and not the end of the
  // term. `seps` keeps the first two FFh offsets; later ones are passed over.
  uint32_t size, origin, start, last;
  uint32_t seps[2];
  int nsep;
  bool group = false;  // a group taken whole: start at its 5Ah, last at its F3h
};
using TermVisitor = std::function<bool(const TermCode&)>;

// Walks a sequence from its start across AND connectors, into groups joined by AND, and
// shows each term that is followed by AND or by the plain end to `visit` (false: stop). A
// group whose own terms are not all shown (an OR inside) is then shown whole. `covered`
// becomes false when the walk stops before the sequence's end.
bool walk_sequence(const uint8_t* code, uint32_t size, uint32_t origin, const TermVisitor& visit, int depth,
                   bool* covered = nullptr) {
  if (depth > 8) return false;
  uint32_t pc = origin;
  for (;;) {
    if (pc >= size) return false;
    TermCode t{code, size, origin, pc, 0, {0, 0}, 0};
    bool group = false;
    uint32_t body = 0;
    if (code[pc] == kGroupJump) {
      if (pc + 3 > size) return false;
      // The jump word counts from the 5Ah itself. With 5Ah at 10 and a word of 20, the body is
      // 13..29, a relative push must stand at 30 and F3h at 33, and the walk resumes at 34 with
      // the connector.
      const uint32_t after_body = pc + rd16(code + pc + 1);
      body = pc + 3;
      if (after_body < body || after_body + 4 > size || code[after_body] != kPushRelative ||
          code[after_body + 3] != kEvaluate)
        return false;
      group = true;
      pc = after_body + 4;
    } else {
      // Steps to the next connector or end by instruction lengths, so operand bytes that happen to
      // equal an opcode are not mistaken for one.
      while (pc < size && !is_connector(code[pc]) && !is_sequence_end(code[pc])) {
        if (code[pc] == kSeparator && t.nsep < 2) t.seps[t.nsep++] = pc;
        t.last = pc;
        const uint32_t n = instruction_length(code, size, pc);
        if (n == 0) return false;
        pc += n;
      }
    }
    if (pc >= size) return false;
    const uint8_t conn = code[pc++];
    if (conn == kEndEmpty) return true;
    if (conn == kAnd || conn == kEnd) {
      if (group) {
        bool whole = true;
        // The body is its own origin, because pushes inside a group count from there. A visitor's
        // stop ends only the walk of this group; the outer walk goes on, and a recorder that is
        // full refuses again.
        if (!walk_sequence(code, size, body, visit, depth + 1, &whole)) return false;
        if (!whole) {
          // pc already stands behind the connector, so pc - 2 is the group's F3h: with the
          // connector at 34, pc is 35 and last is 33.
          TermCode g{code, size, origin, t.start, pc - 2, {0, 0}, 0, true};
          if (!visit(g)) return true;
        }
      } else if (t.last > t.start || t.nsep > 0) {
        if (!visit(t)) return true;
      }
    }
    // Any other connector ends the walk, and the term before it has not been shown: in a AND b OR
    // c only a is. Clearing `covered` makes the caller show the group whole as well.
    if (conn != kAnd) {
      if (covered && conn != kEnd) *covered = false;
      return true;
    }
  }
}

// The left column of a term: a pushed name and a row fetch at its start, or "".
std::string_view left_column(const TermCode& t, uint8_t* fetch) {
  // The push takes three bytes, so the fetch must be the fourth byte of the term.
  const std::string_view name = pushed_name(t.code, t.size, t.origin, t.start);
  if (name.empty() || t.start + 3 >= t.size) return {};
  const uint8_t f = t.code[t.start + 3];
  if (f != kFetchRow0 && f != kFetchRow1) return {};
  if (fetch) *fetch = f;
  return name;
}

// True means "go on", also for a term that is skipped as unusable for a key; false comes only when
// the list is full.
bool record_key_term(const TermCode& c, std::vector<KeyTerm>& out) {
  if (c.group || c.nsep == 0 || c.last <= c.start) return true;
  const uint8_t op = c.code[c.last];
  if (op != kEq && op != kIsNull && op != kEqa && op != kBetween) return true;
  // For a term at 3, the push is 3..5, the fetch 6, 9Ch 7 and FFh 8. A separator anywhere else
  // means the left side is more than a bare column, and the term is skipped.
  uint8_t fetch = 0;
  const std::string_view name = left_column(c, &fetch);
  // Comparisons: name fetch 9Ch FFh; IS NULL: name fetch FFh.
  const bool shaped = op == kIsNull ? c.seps[0] == c.start + 4
                                    : c.seps[0] == c.start + 5 && c.code[c.start + 4] == kSetExpected;
  if (name.empty() || !shaped) return true;
  if (out.size() >= kMaxKeyTerms) return false;
  KeyTerm t;
  t.column = std::string(name);
  t.fetch = fetch;
  t.op = op;
  // The spans are half-open. With separators at 8 and 14 and the operator at 20, BETWEEN gets
  // 9..14 and 15..20; IS NULL leaves both spans empty.
  if (op == kBetween) {
    if (c.nsep < 2) return true;
    t.right[0] = {c.origin, c.seps[0] + 1, c.seps[1]};
    t.right[1] = {c.origin, c.seps[1] + 1, c.last};
  } else if (op != kIsNull) {
    t.right[0] = {c.origin, c.seps[0] + 1, c.last};
  }
  out.push_back(std::move(t));
  return true;
}

// The columns code in [from, to) reads (group bodies with their own origin) into `names`.
// False when the code reads more than names can say: an IN list, an evaluated text, a user
// function, a fetched name that is no column name, more than 10 names, or code that cannot
// be stepped over.
bool term_names(const uint8_t* code, uint32_t size, uint32_t origin, uint32_t from, uint32_t to,
                std::vector<std::string>& names, int depth) {
  // Once `known` is false the scan still goes on, so the names that can be read are collected;
  // code that cannot be stepped over returns at once.
  bool known = true;
  uint32_t pc = from;
  while (pc < to) {
    const uint8_t op = code[pc];
    if (op == 0xF1 || op == 0xF2 || op == 0x50 || op == 0xCD || op == 0x5D) known = false;
    if (op == kGroupJump) {
      if (depth > 8 || pc + 3 > size) return false;
      const uint32_t after = pc + rd16(code + pc + 1);
      if (after < pc + 3 || after > to || !term_names(code, size, pc + 3, pc + 3, after, names, depth + 1))
        return false;
      pc = after;
      continue;
    }
    // A push counts as a column read only when a fetch instruction follows it; otherwise it is a
    // plain constant.
    if ((op == kPushRelative || op == kPushAbsolute) && pc + 3 < size) {
      const uint8_t f = code[pc + 3];
      if (f == kFetchRow0 || f == kFetchRow1 || f == 0xC0 || f == 0x55 || f == 0x56) {
        const std::string_view name = pushed_name(code, size, origin, pc);
        if (name.empty()) {
          known = false;
        } else if (std::find(names.begin(), names.end(), name) == names.end()) {
          if (names.size() < kMaxViewTermNames) names.emplace_back(name);
          else known = false;
        }
      }
    }
    const uint32_t n = instruction_length(code, size, pc);
    if (n == 0) return false;
    pc += n;
  }
  // Ending beyond `to` means the last instruction crossed the boundary, so the names cannot be
  // relied on.
  return known && pc == to;
}

bool record_view_term(const TermCode& c, std::vector<ViewTerm>& out) {
  if (out.size() >= kMaxKeyTerms) return false;
  ViewTerm t;
  t.code = {c.origin, c.start, c.last + 1};
  t.op = c.group ? kGroupJump : c.code[c.last];
  if (!c.group) t.column = std::string(left_column(c, nullptr));
  // Starts behind the last recorded separator, so for BETWEEN this is the second operand only.
  if (c.nsep > 0) t.right = {c.origin, c.seps[c.nsep - 1] + 1, c.last};
  // The scan stops before the final instruction, so F1h and F2h as the term's own operator are
  // tested here.
  t.alone = term_names(c.code, c.size, c.origin, c.start, c.last, t.names, 0) && t.op != 0xF1 && t.op != 0xF2;
  out.push_back(std::move(t));
  return true;
}

// ---- IN lists ---------------------------------------------------------------------------

// A name of a list record: ".name" and "&name" take the variable's text when it exists.
std::string list_name(Engine& e, std::string_view name) {
  // A variable that is missing, null or not text leaves the name as written, prefix included.
  if (name.size() >= 2 && (name[0] == '.' || name[0] == '&')) {
    const ValueRef v = var_find(e, name.substr(1));
    if (v && is_text_type(value_type(v)) && !is_null(v)) {
      std::string s(text_view(v));
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    }
  }
  return std::string(name);
}

// Copies the value out, so that callers can reset the temporary area right after. The count leaves
// out a text's own length word: a text of 5 characters adds 7, another value with an 8-byte
// payload adds 10.
void store_value(std::vector<std::vector<uint8_t>>& out, ValueRef v, size_t& bytes) {
  const size_t n = payload_size(v);
  std::vector<uint8_t> b(2 + n);
  wr16(b.data(), uint16_t(value_type(v)));
  std::memcpy(b.data() + 2, v, n);
  bytes += 2 + (is_text_type(value_type(v)) ? text_length(v) : n);
  out.push_back(std::move(b));
}

void too_many_data(Engine& e) { show_warning(e, kMsgSelectionFailed, "-WARNING- Too many data for IN operator"); }

// Keeps an error that is already pending, so the first cause is the one reported.
int fail(Engine& e) {
  if (e.vm.pending_error == 0) set_error(e, kMsgSelectionFailed);
  return -1;
}

// The type of a value list: its left operand evaluated on an empty row of the table.
bool list_type(Engine& e, const CondList& l, int table, int16_t& type) {
  TableRow empty(e, table);
  std::vector<uint8_t> row(kMaxRowLength);
  const size_t len = row_init(empty.layout(), row.data());
  empty.set_row(row.data(), len);
  RowScope scope(e, &empty);
  const TempMark mark = temp_mark(e);
  const InvokeResult r = call_code(e, expr_code(l.left_expr));
  if (r.kind != ResultKind::Value || !r.value) {
    temp_reset(e, mark);
    return false;
  }
  // Read before the reset, after which the value may no longer be used. A TEXT operand then gives
  // a NOTE list, so null entries become NOTE nulls.
  type = value_type(r.value);
  temp_reset(e, mark);
  if (type == T_TEXT) type = T_NOTE;
  return is_data_type(type);
}

int prepare_value_list(Engine& e, const CondList& l, int table, PreparedLists& p, PreparedLists::List& out) {
  if (!list_type(e, l, table, out.type)) return fail(e);
  for (std::string_view text : l.values) {
    const TempMark mark = temp_mark(e);
    ValueRef v = nullptr;
    // A variable's value is stored in its own type, not converted to the list's; list_equal deals
    // with the difference. If nothing is read, the text itself, prefix included, is taken as the
    // literal.
    if (text.size() >= 2 && (text[0] == '.' || text[0] == '&')) v = var_read(e, text.substr(1));
    if (!v) {
      if (text.empty() || is_null_text(e, text)) {
        v = null_of(e, out.type);
      } else if (is_text_type(out.type)) {
        v = make_text(e, text);
      } else {
        v = text_to_value(e, text, out.type);
        // A literal that does not convert to exactly the list's type fails the whole opening.
        if (!v || value_type(v) != out.type) {
          temp_reset(e, mark);
          return fail(e);
        }
      }
    }
    store_value(out.values, v, p.value_bytes);
    temp_reset(e, mark);
    // The count runs over all value lists of the condition, not per list; exactly 5120 bytes still
    // pass.
    if (p.value_bytes > kValueListBuffer) {
      too_many_data(e);
      return -1;
    }
  }
  return 0;
}

int prepare_subselect(Engine& e, const CondList& l, PreparedLists& p, PreparedLists::List& out) {
  const std::string table_name = list_name(e, l.table);
  const std::string column_name = list_name(e, l.column);
  int t = -1;
  const int found = find_table(e, table_name, &t);
  if (found != kTableFound) {
    set_message_arg(e, table_name, 1);
    set_error(e, kMsgNoSuchTable);
    return -1;
  }
  if (!select_may_read(e, t)) return fail(e);
  int column = -1;
  if (find_column(e, column_name, t, &column) != 1) {
    set_message_arg(e, column_name, 1);
    set_error(e, kMsgColumnNotInTable);
    return -1;
  }
  const TableLayout layout = table_layout(e, t);
  // Turns the catalog's column number into a position in the layout, which row_column and
  // row_value take.
  size_t index = 0;
  while (index < layout.columns.size() && layout.columns[index].column != column) ++index;
  if (index == layout.columns.size()) return fail(e);
  out.type = int16_t(layout.columns[index].type);
  CondRun nested;
  if (l.nested) {
    CondRunOptions opt;
    // Lists inside the nested condition stay unprepared, so an IN evaluated there finds no list in
    // PreparedLists::contains and is aborted.
    opt.prepare_lists = false;
    // The length word does not count itself: a word of 40 means a form of 42 bytes.
    if (cond_run_open_form(e, nested, l.nested, 2 + rd16(l.nested), t, opt) != 0) return -1;
  }
  Selection s;
  SelectOptions so;
  so.warn_empty = false;
  if (open_selection(e, s, t, l.nested ? &nested : nullptr, nullptr, so) != 0) return -1;
  int r;
  // Finding no row is not a failure: the list stays empty and matches nothing. Whether the loop
  // ended through an error is told by s.failed, read before closing.
  while ((r = selection_next(e, s)) == 1) {
    const ColumnData d = row_column(layout, index, s.data, s.length);
    const TempMark mark = temp_mark(e);
    ValueRef v;
    // Trailing blanks are cut, so "AB   " is stored as "AB", which also lowers the memory counted.
    if (is_text_type(out.type) && !d.null) {
      size_t n = d.size;
      while (n > 0 && d.data[n - 1] == ' ') --n;
      if (n == 0) n = d.size;  // blanks only keep their length
      v = make_text(e, std::string_view(reinterpret_cast<const char*>(d.data), n));
    } else {
      v = row_value(e, layout, index, s.data, s.length);
    }
    store_value(out.values, v, p.subselect_bytes);
    temp_reset(e, mark);
    if (p.subselect_bytes > e.select.in_list_memory) {
      close_selection(e, s);
      too_many_data(e);
      return -1;
    }
  }
  const bool failed = s.failed;
  close_selection(e, s);
  return failed ? fail(e) : 0;
}

int prepare_lists(Engine& e, CondRun& run, int table) {
  if (run.view.lists.size() > size_t(kMaxInLists)) fatal_error(e, kFatalWorkAreaTooSmall);
  for (const CondList& l : run.view.lists) {
    PreparedLists::List out;
    const int r = l.subselect ? prepare_subselect(e, l, run.lists, out) : prepare_value_list(e, l, table, run.lists, out);
    if (r != 0) return -1;
    // Lists must be added in the view's order, because contains looks them up by that index.
    run.lists.lists.push_back(std::move(out));
  }
  return 0;
}

// Null equals only null here, so a null entry in a list matches a null operand. Two texts use the
// condition's own text comparison; other pairs are compared with conversion allowed.
bool list_equal(Engine& e, const uint8_t* v, const uint8_t* item) {
  const bool nv = is_null(v), ni = is_null(item);
  if (nv || ni) return nv && ni;
  const bool tv = is_text_type(value_type(v)), ti = is_text_type(value_type(item));
  if (tv && ti) return cond_texts_equal(e, text_view(v), text_view(item));
  return compare_values(e, v, item, kCmpEqual | kCmpConvert);
}

// Expects a fresh CondRun: the row counter, cache mode, plan and prepared lists are not reset
// here.
int finish_open(Engine& e, CondRun& run, int table, const CondRunOptions& opt) {
  if (run.view.in_variable()) {
    const std::string name(run.view.variable);
    run.held.assign(kHeldConditionArea, 0);
    CondView real;
    if (!cond_compile_variable(e, run.view, run.held.data(), run.held.size(), real)) {
      show_warning(e, kMsgSelectionFailed, "-ERROR- The condition in variable " + name + " cannot be compiled");
      return -1;
    }
    // Must come before the steps below, so that the limit, groups, key terms and lists are those
    // of the held condition. run.held has to stay unchanged while this view is in use.
    run.view = real;
  }
  if (run.view.count_last()) run.limit = -2;
  else if (run.view.has_limit()) run.limit = cond_limit_value(e, run.view.limit_text);
  else run.limit = -1;
  run.initial_limit = run.limit;
  run.plain = !run.view.has_groups();
  run.key_terms.clear();
  // The result is ignored on purpose of the walk's contract: when it stops early, the terms
  // already found still hold for every selected row.
  cond_key_terms(run.view, run.key_terms);
  if (opt.prepare_lists && prepare_lists(e, run, table) != 0) return -1;
  run.caching = opt.caching && run.plain && run.view.lists.empty();
  run.row.set_table(e, table);
  return 0;
}

}  // namespace

bool cond_key_terms(const CondView& cond, std::vector<KeyTerm>& out) {
  // No code to walk is a success without terms. The walk starts at 3, behind the leading jump,
  // hence the minimum of 4 bytes.
  if (!cond.code || !cond.has_first() || cond.code_size < 4) return true;
  return walk_sequence(cond.code, cond.code_size, 3, [&](const TermCode& t) { return record_key_term(t, out); }, 0);
}

bool cond_view_terms(const CondView& cond, std::vector<ViewTerm>& out) {
  if (!cond.code || !cond.has_first() || cond.code_size < 4) return true;
  return walk_sequence(cond.code, cond.code_size, 3, [&](const TermCode& t) { return record_view_term(t, out); }, 0);
}

bool PreparedLists::contains(Engine& e, const CondView&, int list, const uint8_t* v) {
  // Relies on abort_invocation not returning, since the lookup below would index out of range.
  if (list < 0 || size_t(list) >= lists.size()) {
    if (e.vm.pending_error == 0) set_error(e, kMsgCannotRun);
    abort_invocation(e, 1);
  }
  for (const std::vector<uint8_t>& item : lists[size_t(list)].values)
    if (list_equal(e, v, item.data() + 2)) return true;
  return false;
}

int cond_run_open(Engine& e, CondRun& run, uint16_t header, const std::vector<uint8_t>& bytes, int table,
                  const CondRunOptions& opt) {
  run.present = header != 0;
  run.limit = -1;
  if (!run.present) {
    run.row.set_table(e, table);
    return 0;
  }
  if (opt.max_code && bytes.size() > opt.max_code) fatal_error(e, kFatalDamagedFiles);
  // The view is read from the run's own copy because it keeps pointers into those bytes; form must
  // not be resized afterwards.
  run.form = bytes;
  if (!cond_read_inline(header, run.form.data(), run.form.size(), run.view)) return fail(e);
  return finish_open(e, run, table, opt);
}

int cond_run_open_form(Engine& e, CondRun& run, const uint8_t* form, size_t size, int table,
                       const CondRunOptions& opt) {
  run.present = true;
  run.form.assign(form, form + size);
  if (!cond_read(run.form.data(), run.form.size(), run.view)) return fail(e);
  return finish_open(e, run, table, opt);
}

int cond_run_test(Engine& e, CondRun& run, int32_t, const uint8_t* data, size_t len) {
  if (!run.present) {
    ++run.ordinal;
    if (run.limit > 0) --run.limit;
    return 1;
  }
  run.row.set_row(data, len);
  InListSource* lists = run.view.lists.empty() ? nullptr : &run.lists;
  const int saved_mode = e.vm.cond_mode;
  // The probe's result only picks the mode: 0 after Analysis or Failed, otherwise 2. Its
  // temporaries and any error it raised are undone, and the same row is then evaluated again below
  // for the real answer.
  if (run.caching && run.cache_mode < 0) {
    // The first row: a run that records the name resolutions decides the mode.
    e.vm.cond_mode = 1;
    const TempMark mark = temp_mark(e);
    const int pending = e.vm.pending_error;
    const CondResult probe = cond_test_row(e, run.view, run.row, run.ordinal + 1, nullptr, lists);
    temp_reset(e, mark);
    run.cache_mode = (probe == CondResult::Analysis || probe == CondResult::Failed) ? 0 : 2;
    e.vm.pending_error = pending;
  }
  if (run.cache_mode >= 0) e.vm.cond_mode = run.cache_mode;
  else e.vm.cond_mode = 0;
  // `planned` is tested first, so a plan that was never built is not examined. The plan is rebuilt
  // whenever it is no longer current, with the row already set and the mode chosen.
  if (!run.planned || !cond_plan_current(e, run.plan)) {
    run.plan = cond_plan_build(e, run.view, run.row);
    run.planned = true;
  }
  bool first = false;
  const TempMark mark = temp_mark(e);
  const CondResult r = cond_test_row_planned(e, run.view, run.plan, run.row, run.ordinal + 1, lists, &first);
  temp_reset(e, mark);
  e.vm.cond_mode = saved_mode;
  // Counting depends on the first sequence, not on the final result: a row that passes it but ends
  // False still takes a limit of 3 to 2. Limits of -1 and -2 are left alone, and at 0 rows are
  // still tested, so stopping is up to the caller.
  if (first) {
    ++run.ordinal;
    if (run.limit > 0) --run.limit;
  }
  switch (r) {
    case CondResult::True: return 1;
    case CondResult::False: return 0;
    default: return fail(e);
  }
}

}  // namespace zent
