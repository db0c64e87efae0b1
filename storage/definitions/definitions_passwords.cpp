// The password statements of the definition block: the owner password of the database and
// the read and modify passwords of a table.
#include <cstring>

#include "console/message_display.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/definitions/definitions_internal.h"

namespace zent {

namespace {

constexpr int kNoOwnerRights = 186;
constexpr int kPasswordTooLong = 198;
constexpr int kNoSuchTable = 2038;

int fail(Engine& e, int error) {
  set_error(e, error);
  return -1;
}

}  // namespace

// The new password and the one held in the database are compared in their stored 8-byte forms.
// Giving the password already in force needs no owner rights: it still reaches
// definition_user_set, then returns 0 with no write and no note.
int define_owner_password(Engine& e, std::string_view password, bool too_long) {
  if (!definition_statement_allowed(e)) return -1;
  if (too_long) return fail(e, kPasswordTooLong);
  Storage& s = e.storage;
  uint8_t* field = s.fixed.data() + kHdrOwnerPassword;
  uint8_t none[8], stored[8];
  password_stored_form("NONE", none);
  password_stored_form(password, stored);
  const bool changes = std::memcmp(stored, field, 8) != 0;
  // Owner rights are asked for only when a password would be replaced. While the field holds the
  // stored form of NONE, the first password goes in without them.
  if (changes && std::memcmp(field, none, 8) != 0 && !definition_owner_rights(e)) return fail(e, kNoOwnerRights);
  definition_user_set(e, password);
  if (!changes) return 0;
  std::memcpy(field, stored, 8);
  // In multi-user mode the catalog is written at once, inside the section; in single-user mode
  // only the copy in memory changes here.
  if (s.multi_user) {
    CatalogSection section(e);
    write_catalog(e);
  }
  show_note(e, "The owner password is changed");
  return 0;
}

int define_table_password(Engine& e, std::string_view table, std::string_view password, bool too_long,
                          bool modify) {
  if (!definition_statement_allowed(e)) return -1;
  if (too_long) return fail(e, kPasswordTooLong);
  int t = -1;
  if (find_table(e, table, &t) == kTableMissing) {
    set_message_arg(e, definition_name_text(table), 1);
    return fail(e, kNoSuchTable);
  }
  if (!definition_owner_rights(e)) return fail(e, kNoOwnerRights);
  // One call sets one field, so the table's other password keeps its value. The table_def is
  // changed in memory first, because write_table_def is given only the table's index.
  password_stored_form(password, table_def(e.storage, t) + (modify ? kTdModifyPassword : kTdReadPassword));
  write_table_def(e, t);
  return 0;
}

}  // namespace zent
