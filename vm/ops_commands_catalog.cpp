// Command instructions on the catalog: USER (60h), REDEFINE (61h), RELOAD (ABh),
// REMOVE (ACh), PACK (F5h), RENAME (BEh) and the definition statements (6Bh).
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/conversions.h"
#include "vm/ops_commands.h"

namespace zent {

namespace {

constexpr size_t kPasswordMax = 8;
constexpr size_t kRuleTextMax = 40;
constexpr int kRuleEntries = 7;

// 60h USER: B = 1, the password on top.
void handle_user(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  UserOperands o;
  if (b == 1) o.password = name_cut(e, pop_value(e), kPasswordMax, false);
  run_command(e, table_guard(op), false, o, op_user);
}

// 61h REDEFINE, type B AND 0Fh. In push order: the table; with bits 5 and 6 a new name and
// the expression; with bit 5 alone one TEXT, the expression when it begins with "(", else
// the new name; without bit 5 one entry passed on as the expression; a length with bit 4;
// the column on top.
void handle_redefine(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const bool b4 = b & 0x10, b5 = b & 0x20, b6 = b & 0x40;
  const std::vector<Operand> v = pop_operands(e, 3 + (b5 && b6 ? 1 : 0) + (b4 ? 1 : 0));
  size_t at = 0;
  RedefineOperands o;
  o.type = b & 0x0F;
  o.table = catalog_name(e, value_of(e, v[at++]));
  if (b5 && b6) {
    o.new_name = catalog_name(e, value_of(e, v[at++]));
    o.expression = v[at++];
  } else if (b5) {
    const Operand& entry = v[at++];
    const ValueRef t = value_of(e, entry);
    if (whole_text(e, t).starts_with("(")) o.expression = entry;
    else o.new_name = catalog_name(e, t);
  } else {
    o.expression = v[at++];
  }
  if (b4) o.length = value_to_integer(e, value_of(e, v[at++]));
  o.column = catalog_name(e, value_of(e, v[at]));
  run_command(e, table_guard(op), true, o, op_redefine);
}

// ABh RELOAD: the new database's name on top.
void handle_reload(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  ReloadOperands o{file_name(e, pop_value(e))};
  run_command(e, table_guard(op), true, o, op_reload);
}

// ACh REMOVE, form B: 0 a column (column name, then table name); 1 a form, 2 a report,
// 3 a rule by number, 4 a table, 5 a view, named on top.
void handle_remove(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  if (b > 5) fatal_error(e, kFatalInvalidInstruction);  // no such form
  RemoveOperands o;
  o.kind = RemoveKind(b);
  switch (o.kind) {
    case RemoveKind::Column: {
      const std::vector<ValueRef> v = pop_values(e, 2);
      o.name = catalog_name(e, v[0]);
      o.table = catalog_name(e, v[1]);
      break;
    }
    case RemoveKind::Form:
    case RemoveKind::Report: o.name = whole_name(e, pop_value(e)); break;
    case RemoveKind::Rule: o.rule = value_to_integer(e, pop_value(e)); break;
    case RemoveKind::Table:
    case RemoveKind::View: o.name = catalog_name(e, pop_value(e)); break;
  }
  run_command(e, table_guard(op), true, o, op_remove);
}

// F5h PACK: B not 0, the database named on top.
void handle_pack(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  PackOperands o;
  if (b != 0) o.database = file_name(e, pop_value(e));
  run_command(e, table_guard(op), true, o, op_pack);
}

// BEh RENAME, form B: the top entry is a name, and so is the one below it except in
// forms 8 and 10; form 2 takes a third name below those. Forms and reports keep their
// whole names; every other name is a catalog name.
void handle_rename(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint8_t b = fetch_b(e);
  const bool one = b == 8 || b == 10;
  const std::vector<ValueRef> v = pop_values(e, one ? 1 : b == 2 ? 3 : 2);
  auto name = [&](ValueRef x) { return b == 3 || b == 4 ? whole_name(e, x) : catalog_name(e, x); };
  RenameOperands o;
  o.form = b;
  size_t at = 0;
  if (b == 2) o.table = name(v[at++]);
  if (!one) o.old_name = name(v[at++]);
  o.new_name = name(v[at]);
  run_command(e, table_guard(op), false, o, op_rename);
}

// A rule entry: a null one is empty.
Name rule_name(Engine& e, ValueRef v) { return is_null(v) ? Name{} : catalog_name(e, v); }
std::string rule_text(Engine& e, ValueRef v) {
  return is_null(v) ? std::string() : name_cut(e, v, kRuleTextMax, false).text;
}

// 6Bh definition statements, statement W / 4096.
void handle_define(Engine& e, uint8_t op) {
  e.vm.cur.pc++;
  const uint16_t w = fetch_w(e);
  const Guard g = table_guard(op);
  const int count = w & 0x0FFF;
  switch (w >> 12) {
    case 0: {
      DefineBeginOperands o;
      if (w & 0xFF) o.database = file_name(e, pop_value(e));
      return run_command(e, g, false, o, op_define_begin);
    }
    case 1: {
      DefineOwnerPasswordOperands o{name_cut(e, pop_value(e), kPasswordMax, false)};
      return run_command(e, g, true, o, op_define_owner_password);  // saved as soon as it is done
    }
    case 2:
    case 3: {
      const bool has_expr = (w >> 12) == 3, has_len = (w & 0xF0) != 0;
      const std::vector<ValueRef> v = pop_values(e, 1 + (has_expr ? 1 : 0) + (has_len ? 1 : 0));
      size_t at = 0;
      DefineColumnOperands o;
      o.column = catalog_name(e, v[at++]);
      if (has_expr) {
        const ValueRef x = v[at++];
        if (!is_null(x)) o.expression = whole_text(e, x);
      }
      if (has_len) o.length = value_to_integer(e, v[at]);
      o.type = (w >> 8) & 0x0F;
      o.key = w & 0x0F;
      return run_command(e, g, false, o, op_define_column);
    }
    case 4: {
      const std::vector<ValueRef> v = pop_values(e, 1 + count);
      DefineTableOperands o;
      o.table = catalog_name(e, v[0]);
      o.columns = column_list(e, std::vector<ValueRef>(v.begin() + 1, v.end()));
      return run_command(e, g, true, o, op_define_table);  // a defined table survives a crash
    }
    case 5: {
      const std::vector<ValueRef> v = pop_values(e, 1 + kRuleEntries * count);
      DefineRuleOperands o;
      o.message = rule_text(e, v[0]);
      for (int i = 0; i < count; ++i) {
        const ValueRef* c = &v[size_t(1 + kRuleEntries * i)];
        o.conditions.push_back(RuleCondition{value_to_integer(e, c[0]), rule_name(e, c[1]), rule_name(e, c[2]),
                                             value_to_integer(e, c[3]), rule_name(e, c[4]), rule_name(e, c[5]),
                                             rule_text(e, c[6])});
      }
      return run_command(e, g, false, o, op_define_rule);
    }
    case 6:
    case 7: {
      const std::vector<ValueRef> v = pop_values(e, 2);
      DefineTablePasswordOperands o{(w >> 12) == 7, catalog_name(e, v[0]), name_cut(e, v[1], kPasswordMax, false)};
      return run_command(e, g, true, o, op_define_table_password);
    }
    case 8: return run_command(e, g, false, DefineEndOperands{}, op_define_end);
    default: fatal_error(e, kFatalInvalidInstruction);  // no such statement
  }
}

}  // namespace

void register_catalog_command_ops(HandlerTable& t) {
  t[0x60] = handle_user;
  t[0x61] = handle_redefine;
  t[0xAB] = handle_reload;
  t[0xAC] = handle_remove;
  t[0xF5] = handle_pack;
  t[0xBE] = handle_rename;
  t[0x6B] = handle_define;
}

}  // namespace zent
