#include "commands/exchange.h"

#include "commands/pending.h"
#include "engine/engine.h"
#include "exchange/dump.h"

namespace zent {

void op_backup(Engine& e, const BackupOperands& o) {
  DumpRequest r;
  r.what = o.what == 0 ? DumpWhat::All : o.what == 1 ? DumpWhat::Data : DumpWhat::Definition;
  r.plain = (o.options & 1) != 0;
  r.several_disks = (o.options & 2) != 0;
  r.all_columns = (o.options & 4) != 0;
  if (o.table) r.table = o.table->text;
  for (const Name& c : o.columns) r.columns.push_back(c.text);
  // A first name "all" in any case lists every column.
  if (!r.columns.empty()) {
    std::string first = r.columns.front();
    for (char& ch : first) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    if (first == "ALL") {
      r.all_columns = true;
      r.columns.clear();
    }
  }
  for (const SortKey& k : o.order) r.order.push_back(SortBy{k.column, k.descending});
  r.where_header = o.where.header;
  r.where_bytes = o.where.bytes;
  backup_database(e, r);
}

// Filled by the restore of a definition dump.
void op_restore(Engine& e, const RestoreOperands&) { not_carried_yet(e); }

// Filled by data loading.
void op_load_rows(Engine& e, const LoadRowsOperands&) { not_carried_yet(e); }
void op_load_begin(Engine& e, const LoadBeginOperands&) { not_carried_yet(e); }
void op_load_end(Engine& e, const LoadEndOperands&) { not_carried_yet(e); }
void op_load_line(Engine& e, const LoadLineOperands&) { not_carried_yet(e); }

}  // namespace zent
