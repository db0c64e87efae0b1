// BUILD KEY (97h): in push order the column name and the table name.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "core/errors.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/keys/keys.h"
#include "values/value.h"
#include "vm/ops_internal.h"

namespace zent {

namespace {

constexpr size_t kCatalogNameMax = 8;

void build_key_command(Engine& e, const std::string& table_name, const std::string& column_name) {
  Storage& s = e.storage;
  if (!s.open) {
    set_error(e, 93);
    return;
  }
  // The multi-user protocol takes the command's locks here.
  if (s.multi_user && reload_catalog(e) != 0) return;
  int table = -1;
  const int found = find_table(e, table_name, &table);
  if (found == kTableMissing) {
    set_message_arg(e, table_name, 1);
    set_error(e, 2038);
    return;
  }
  if (found == kTableView) {
    set_message_arg(e, table_name, 1);
    set_error(e, 24);
    return;
  }
  int column = -1;
  if (find_column(e, column_name, table, &column) != 1) {
    set_error(e, 94);
    return;
  }
  // The right to modify the table is checked here once access rights exist.
  if (cd_data_type(column_def(s, column)) == T_NOTE) {
    set_error(e, 10);
    return;
  }
  build_key(e, table, column);
}

void op_build_key(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  if (!check_command(e, opcode_table()[op].guard)) return;
  CommandScope scope(e);
  const std::vector<ValueRef> v = pop_values(e, 2);
  const std::string column = name_operand(e, v[0], kCatalogNameMax, false);
  const std::string table = name_operand(e, v[1], kCatalogNameMax, false);
  reset_stack(e);
  build_key_command(e, table, column);
  command_end(e, true);
}

}  // namespace

void register_key_ops(HandlerTable& t) { t[0x97] = op_build_key; }

}  // namespace zent
