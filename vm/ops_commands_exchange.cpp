// Command instructions of the definition dump, the restore and data loading: BACKUP (95h),
// restore (CFh), LOAD from a file (EBh), load blocks (FDh) and their data lines (63h).
#include "core/errors.h"
#include "engine/engine.h"
#include "vm/ops_commands.h"

namespace zent {

namespace {

std::vector<ValueRef> slice(const std::vector<ValueRef>& v, size_t from, size_t n) {
  return std::vector<ValueRef>(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(from + n));
}

// 95h BACKUP. First word: bits 0-9 the number of column names, 10-12 options, 13 a table
// name is given, 14-15 what to write; second word: the sort descriptor. In push order the
// table name, the column names, the sort entries.
void handle_backup(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint16_t w1 = fetch_w(e);
  const uint16_t w2 = fetch_w(e);
  const InlineData d = fetch_d(e);
  const bool has_table = (w1 & 0x2000) != 0;
  const size_t ncols = w1 & 0x03FF;
  const std::vector<ValueRef> v = pop_values(e, int((has_table ? 1 : 0) + ncols) + sort_entry_count(w2));
  size_t at = 0;
  BackupOperands o;
  o.what = w1 >> 14;
  o.options = (w1 >> 10) & 7;
  if (has_table) o.table = catalog_name(e, v[at++]);
  o.columns = column_list(e, slice(v, at, ncols));
  at += ncols;
  o.order = sort_list(e, w2, slice(v, at, v.size() - at));
  o.where = where_condition(d);
  run_command(e, table_guard(op), false, o, op_backup);
}

// CFh: the dump file's name on top.
void handle_restore(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  RestoreOperands o{file_name(e, pop_value(e))};
  run_command(e, table_guard(op), true, o, op_restore);
}

// The column names, the file name (when `has_file`) and the table name of a load.
void read_load_names(Engine& e, size_t ncols, bool has_file, std::vector<Name>& columns,
                     std::optional<Name>& file, Name& table) {
  const std::vector<ValueRef> v = pop_values(e, int(ncols + (has_file ? 2 : 1)));
  columns = column_list(e, slice(v, 0, ncols));
  if (has_file) file = file_name(e, v[ncols]);
  table = catalog_name(e, v.back());
}

// EBh LOAD: W bits 0-11 the number of column names, bits 13-14 the rule option, bit 15
// FILL. In push order the column names, the file name and the table name.
void handle_load_rows(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint16_t w = fetch_w(e);
  LoadRowsOperands o;
  std::optional<Name> file;
  read_load_names(e, w & 0x0FFF, true, o.columns, file, o.table);
  o.file = *file;
  o.rules = (w & 0x4000) ? RuleOption::NoCheck : (w & 0x2000) ? RuleOption::Check : RuleOption::Unchanged;
  o.fill = (w & 0x8000) != 0;
  run_command(e, table_guard(op), true, o, op_load_rows);
}

// FDh, kind W / 4096: kinds 0-3 take W AND 0FFFh column names, a file name for kinds 2
// and 3, and the table name, and begin a load block; kind 5 ends it; the other kinds take
// nothing and do nothing.
void handle_load_block(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint16_t w = fetch_w(e);
  const int kind = w >> 12;
  const Guard g = table_guard(op);
  if (kind <= 3) {
    LoadBeginOperands o;
    o.kind = kind;
    read_load_names(e, w & 0x0FFF, kind >= 2, o.columns, o.file, o.table);
    return run_command(e, g, true, o, op_load_begin);
  }
  if (kind == 5) return run_command(e, g, true, LoadEndOperands{}, op_load_end);
  if (!command_begin(e, g)) return;
  GuardedScope scope(e, g);
  command_finish(e, false);
}

// 63h: one data line, the inline text.
void handle_load_line(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const InlineData l = fetch_l(e);
  LoadLineOperands o;
  o.line.assign(reinterpret_cast<const char*>(l.data), l.length_word);
  run_command(e, table_guard(op), true, o, op_load_line);
}

}  // namespace

void register_exchange_command_ops(HandlerTable& t) {
  t[0x95] = handle_backup;
  t[0xCF] = handle_restore;
  t[0xEB] = handle_load_rows;
  t[0xFD] = handle_load_block;
  t[0x63] = handle_load_line;
}

}  // namespace zent
