/*
 * Turns a grant request into PASSTAB rows, one for each pair of user and right. Table, columns,
 * rights and users are checked first, and PASSTAB is touched only when all of them pass, so a
 * refused request leaves no partial grant. The rows then go through a single append stream,
 * between loading the table's information and storing it back. The owner check sits in the outer
 * entry alone; callers of the unchecked one answer for it themselves.
 */
#include "security/grant.h"

#include <memory>

#include "platform/bytes.h"
#include "security/access.h"
#include "security/passwords.h"
#include "security/rights_rows.h"
#include "engine/engine.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "console/message_display.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/catalog/system_tables.h"
#include "storage/catalog/table_info.h"

namespace zent {

namespace {

constexpr int kBadPassword = 198;
constexpr int kNoSuchTable = 2038;

// An empty `arg` leaves the message argument as it was.
int fail(Engine& e, int error, const std::string& arg = {}) {
  if (!arg.empty()) set_message_arg(e, arg, 1);
  set_error(e, error);
  return -1;
}

// The fixed width lets names be joined without separators: three update columns make a list of 24
// bytes.
std::string field8(std::string_view name) {
  uint8_t f[8];
  catalog_name_field(name, f);
  return std::string(reinterpret_cast<const char*>(f), 8);
}

// The stored PWUSERID of a scrambled user operand; false when it is no password.
bool stored_user(Engine& e, std::string_view scrambled, std::string& out) {
  if (scrambled.size() > kPasswordLength) return false;
  const Secret clear =
      password_unscramble(password_key(e), reinterpret_cast<const uint8_t*>(scrambled.data()), scrambled.size());
  if (!password_text_valid(clear.view())) return false;
  uint8_t f[8];
  // Scrambled anew from the clear text, so that an operand shorter than 8 characters is also
  // stored as a full field.
  password_scramble(password_key(e), clear.view(), f);
  out.assign(reinterpret_cast<const char*>(f), 8);
  return true;
}

}  // namespace

int grant_rights(Engine& e, const GrantRequest& g) {
  if (!check_owner(e)) return -1;
  return grant_rights_unchecked(e, g);
}

int grant_rights_unchecked(Engine& e, const GrantRequest& g) {
  int target = -1;
  if (find_table(e, g.table, &target) == kTableMissing) return fail(e, kNoSuchTable, catalog_name_text(reinterpret_cast<const uint8_t*>(field8(g.table).data())));
  std::string columns;
  for (const std::string& c : g.update_columns) {
    int index = -1;
    if (find_column(e, c, target, &index) != 1) return fail(e, kMsgColumnNotInTable, c);
    columns += field8(c);
  }
  for (int r : g.rights)
    if (r < kGrantSelect || r > kGrantAll) {
      show_error_text(e, "GRANT: unknown right " + std::to_string(r));
      return -1;
    }
  std::vector<std::string> users;
  for (const std::string& u : g.users) {
    users.emplace_back();
    if (!stored_user(e, u, users.back())) return fail(e, kBadPassword);
  }
  if (g.to_public) {
    uint8_t f[8];
    // PUBLIC is stored scrambled like a user, since it shares the PWUSERID column.
    password_scramble(password_key(e), "PUBLIC", f);
    users.emplace_back(reinterpret_cast<const char*>(f), 8);
  }

  const int t = system_table(e, SystemTable::Passtab);
  if (t < 0) return -1;
  const int user_col = layout_column(e, t, "PWUSERID", 3), table_col = layout_column(e, t, "PWTABLE", 3),
            perm_col = layout_column(e, t, "PWPERM", 1), count_col = layout_column(e, t, "PWUPDCOL", 1),
            list_col = layout_column(e, t, "PWCOLIST", 8);
  if (user_col < 0 || table_col < 0 || perm_col < 0 || count_col < 0 || list_col < 0) {
    show_error_text(e, "PASSTAB is damaged: rights cannot be granted");
    return -1;
  }
  const TableLayout l = table_layout(e, t);
  TableInfo info = table_info_load(e, t);
  auto row = std::make_unique<uint8_t[]>(kMaxRowLength);
  int written = 0;
  {
    AppendStream s;
    open_append(e, s, info);
    // Two users and PUBLIC with three rights give nine rows; a user named twice gets his rows
    // twice.
    for (const std::string& u : users)
      for (int r : g.rights) {
        uint8_t* p = row.get();
        size_t len = row_init(l, p);
        row_store_chars(e, l, size_t(user_col), p, len, u);
        row_store_chars(e, l, size_t(table_col), p, len, field8(g.table));
        wr32(p + l.columns[size_t(perm_col)].offset, uint32_t(r));
        // Only the update right carries the column list. A count of 0 means no limit, which is how
        // the access check reads it, so kGrantAll ignores the listed columns.
        const bool limited = r == kGrantUpdate && !g.update_columns.empty();
        wr32(p + l.columns[size_t(count_col)].offset, limited ? uint32_t(g.update_columns.size()) : 0u);
        // Storing text may lengthen the row, so `len` is carried through each call and slack is
        // added last.
        if (limited) row_store_chars(e, l, size_t(list_col), p, len, columns);
        len = row_with_slack(l, p, len);
        insert_row(e, info, s, p, len);
        ++written;
      }
    close_append(e, s);
  }
  table_info_store(e, info);
  return written;
}

}  // namespace zent
