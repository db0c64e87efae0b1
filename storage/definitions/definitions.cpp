// The definition block: its begin on a new, existing or open database, and its end.
#include "storage/definitions/definitions.h"

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/dos_names.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/definitions/definitions_internal.h"

namespace zent {

namespace {

// Drops the block's state; releases the DEFINE lock when it is held.
void close_block(Engine& e) {
  DefinitionBlock& d = e.definitions;
  if (d.locked) definition_unlock(e);
  d = DefinitionBlock{};
}

int fail(Engine& e, int error) {
  set_error(e, error);
  return -1;
}

// Whether `name` names the database that is open now (its first file is the same file).
bool names_open_database(const Engine& e, std::string_view name) {
  const Storage& s = e.storage;
  if (!s.open) return false;
  const auto host = dos_to_host(e.os, std::string(name) + "1.qdx", NameUse::Existing);
  return host && *host == s.host_paths[0];
}

bool database_exists(const Engine& e, std::string_view name) {
  return dos_to_host(e.os, std::string(name) + "1.qdx", NameUse::Existing).has_value();
}

// Takes the DEFINE lock and, for a database that existed before, asks for owner rights.
int enter_database(Engine& e, bool existed) {
  if (!definition_lock(e)) return -1;
  e.definitions.locked = true;
  // Another user may have defined tables between the open and the lock.
  if (reload_catalog(e) != 0) return -1;
  if (existed && !definition_owner_rights(e)) return fail(e, kMsgNoOwnerRights);
  return 0;
}

// The database part of the begin: 0, or -1 with an error set.
int begin_database(Engine& e, std::optional<std::string_view> database, bool name_too_long) {
  Storage& s = e.storage;
  if (!database && !s.open) return fail(e, kMsgDatabaseNameRequired);
  if (database && name_too_long) return fail(e, kMsgInvalidName);
  if (!database || names_open_database(e, *database)) {
    // The open database: nothing may be defined into it while it is read-only, since
    // its catalog would never be saved.
    if (s.read_only) return fail(e, kMsgReadOnly);
    if (!definition_lock(e)) return -1;
    e.definitions.locked = true;
    if (reload_catalog(e) != 0) return -1;
    if (!definition_owner_rights(e)) return fail(e, kMsgNoOwnerRights);
    return 0;
  }
  const bool existed = database_exists(e, *database);
  if (create_database(e, *database) != 0) return -1;
  return enter_database(e, existed);
}

}  // namespace

bool definition_statement_allowed(Engine& e) {
  const DefinitionBlock& d = e.definitions;
  if (!d.open) {
    show_error_text(e, "No database definition is in progress");
    return false;
  }
  if (!d.begun) {
    set_error(e, d.begin_error);
    return false;
  }
  if (!e.storage.open) {
    set_error(e, kMsgNoDatabase);
    return false;
  }
  return true;
}

std::string definition_name_text(std::string_view name) {
  uint8_t field[8];
  catalog_name_field(name, field);
  return catalog_name_text(field);
}

bool definition_block_open(const Engine& e) { return e.definitions.open; }

int define_begin(Engine& e, std::optional<std::string_view> database, bool name_too_long) {
  // A begin inside an open block ends that block first.
  if (e.definitions.open) close_block(e);
  show_note(e, "Begin TORVEX database definition");
  DefinitionBlock& d = e.definitions;
  d.open = true;
  if (begin_database(e, database, name_too_long) != 0) {
    if (d.locked) definition_unlock(e);
    d.locked = false;
    const int error = e.vm.pending_error;
    d.begin_error = error != 0 ? error : kMsgCannotBeDone;
    return -1;
  }
  d.begun = true;
  d.pending.reserve(kPendingColumnsMax);
  d.text.reserve(kDefinitionTextArea);
  return 0;
}

int define_end(Engine& e) {
  DefinitionBlock& d = e.definitions;
  if (!d.open) {
    show_error_text(e, "No database definition is in progress");
    return -1;
  }
  const bool begun = d.begun;
  if (begun && e.storage.open && e.storage.multi_user) save_catalog(e);
  close_block(e);
  if (begun) show_note(e, "End TORVEX database definition");
  return 0;
}

}  // namespace zent
