/*
 * Translates the decoded operands of the dump, restore and load instructions into requests for the
 * exchange code. BACKUP and file loading fill a request structure completely before the single
 * call that acts on it. A load block is instead spread over separate instructions: begin, data
 * lines, end.
 */
#include "commands/exchange.h"

#include "core/ascii.h"
#include "engine/engine.h"
#include "exchange/dump.h"
#include "exchange/load_commands.h"
#include "exchange/restore.h"

namespace zent {

namespace {

std::vector<std::string> texts(const std::vector<Name>& names) {
  std::vector<std::string> out;
  for (const Name& n : names) out.push_back(n.text);
  return out;
}

}  // namespace

void op_backup(Engine& e, const BackupOperands& o) {
  DumpRequest r;
  // 0 dumps everything, 1 the data, any other value the definition.
  r.what = o.what == 0 ? DumpWhat::All : o.what == 1 ? DumpWhat::Data : DumpWhat::Definition;
  // The options are independent bits: 5 (binary 101) sets plain and all_columns but leaves
  // several_disks off.
  r.plain = (o.options & 1) != 0;
  r.several_disks = (o.options & 2) != 0;
  r.all_columns = (o.options & 4) != 0;
  if (o.table) r.table = o.table->text;
  r.columns = texts(o.columns);
  // A first name "all" in any case lists every column.
  if (!r.columns.empty() && ascii_upper(r.columns.front()) == "ALL") {
    // Names after "all" are dropped too, so "all, X" leaves an empty list with the flag set.
    r.all_columns = true;
    r.columns.clear();
  }
  for (const SortKey& k : o.order) r.order.push_back(SortBy{k.column, k.descending});
  r.where_header = o.where.header;
  r.where_bytes = o.where.bytes;
  backup_database(e, r);
}

void op_restore(Engine& e, const RestoreOperands& o) { restore_database(e, o.file.text, o.file.cut); }

void op_load_rows(Engine& e, const LoadRowsOperands& o) {
  LoadFileRequest r;
  r.table = o.table.text;
  r.columns = texts(o.columns);
  r.file = o.file.text;
  // A shortened file name is not refused here; the flag is passed along with it.
  r.file_cut = o.file.cut;
  r.rules = o.rules == RuleOption::Check ? LoadRules::Check : o.rules == RuleOption::NoCheck ? LoadRules::NoCheck
                                                                                              : LoadRules::Unchanged;
  r.fill = o.fill;
  load_file(e, r);
}

void op_load_begin(Engine& e, const LoadBeginOperands& o) {
  if (o.kind == 0) load_block_begin(e, o.table.text, texts(o.columns));
}

void op_load_end(Engine& e, const LoadEndOperands&) { load_block_end(e); }

void op_load_line(Engine& e, const LoadLineOperands& o) { load_block_line(e, o.line); }

}  // namespace zent
