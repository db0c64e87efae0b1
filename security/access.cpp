#include "security/access.h"

#include <memory>
#include <string>
#include <vector>

#include "core/message_numbers.h"
#include "platform/bytes.h"
#include "security/passwords.h"
#include "security/rights_rows.h"
#include "engine/engine.h"
#include "core/errors.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/catalog/table_info.h"

namespace zent {

namespace {

constexpr int kRefused = 41;
constexpr int kNoDatabase = 93;
constexpr int kViewDepth = 4;

// The tables whose rows decide rights, rules, views and computed values: written by the
// owner only. PASSTAB holds the users' passwords (scrambled): read by the owner only.
bool is_rights_table(std::string_view name) {
  for (const char* n : {"PASSTAB", "RULES", "VIEWS", "VIEWWHER", "COMPCOLS"})
    if (catalog_name_equal(name, n)) return true;
  return false;
}

std::string table_name(const Engine& e, int table) {
  return catalog_name_text(table_def(e.storage, table) + kTdName);
}

// The table's own passwords: the modify test passes when the MPW is the USER's, or when
// there is no MPW and the RPW is none or the USER's (a read password alone guards writes
// too); the read test when the modify test passes or the RPW is none or the USER's.
bool passwords_allow(const Engine& e, int table, AccessKind kind) {
  const uint8_t* td = table_def(e.storage, table);
  const PasswordKey& key = password_key(e);
  const uint8_t* rpw = td + kTdReadPassword;
  const uint8_t* mpw = td + kTdModifyPassword;
  const bool no_rpw = stored_is_no_password(key, rpw), no_mpw = stored_is_no_password(key, mpw);
  const bool rpw_user = stored_matches_user(e, rpw), mpw_user = stored_matches_user(e, mpw);
  const PasswordTests t = password_tests(no_rpw, rpw_user, no_mpw, mpw_user);
  return kind == AccessKind::Read ? t.read : t.modify;
}

// The verdict of PASSTAB: nothing when it has no rows (the passwords decide).
std::optional<bool> passtab_allows(Engine& e, int table, AccessKind kind, std::optional<std::string_view> column) {
  const std::string name = table_name(e, table);
  std::optional<bool> verdict;
  bool any_row = false;
  const bool read = for_each_grant(e, [&](const GrantRow& g) {
    any_row = true;
    if (!g.sound || !catalog_name_equal(g.table, name)) return true;
    if (g.perm != 5 && g.perm != int(kind)) return true;
    if (!grant_names_user(e, g)) return true;
    // The first applying row decides.
    bool allowed = true;
    if (kind == AccessKind::Update && g.update_columns > 0) {
      allowed = false;
      if (column)
        for (const std::string& c : g.columns)
          if (catalog_name_equal(c, *column)) allowed = true;
    }
    verdict = allowed;
    return false;
  });
  if (!read) return false;  // PASSTAB cannot be read: refuse
  if (!any_row) return std::nullopt;
  return verdict.value_or(false);
}

bool allowed(Engine& e, int table, AccessKind kind, std::optional<std::string_view> column, int depth);

// A view reads its base tables: the read right on each (as VIEWS names them) is needed too.
bool view_bases_allow(Engine& e, int view, int depth) {
  if (depth >= kViewDepth) return false;
  const std::optional<std::vector<std::string>> bases = view_base_tables(e, table_name(e, view));
  if (!bases) return false;  // VIEWS cannot be read: refuse
  for (const std::string& b : *bases) {
    int t = -1;
    if (find_table(e, b, &t) == kTableMissing || t == view) return false;
    if (!allowed(e, t, AccessKind::Read, std::nullopt, depth + 1)) return false;
  }
  return true;
}

bool allowed(Engine& e, int table, AccessKind kind, std::optional<std::string_view> column, int depth) {
  if (!e.storage.open || table < 0 || table >= table_count(e.storage)) return false;
  if (owner_rights(e)) return true;
  const std::string name = table_name(e, table);
  if (is_rights_table(name) && (kind != AccessKind::Read || catalog_name_equal(name, "PASSTAB"))) return false;
  const std::optional<bool> granted = passtab_allows(e, table, kind, column);
  bool ok = granted ? *granted : passwords_allow(e, table, kind);
  if (ok && td_row_count(table_def(e.storage, table)) == -1) ok = view_bases_allow(e, table, depth);
  return ok;
}

}  // namespace

PasswordTests password_tests(bool no_read, bool read_is_user, bool no_modify, bool modify_is_user) {
  PasswordTests t;
  t.modify = modify_is_user || (no_modify && (no_read || read_is_user));
  t.read = t.modify || no_read || read_is_user;
  return t;
}

PasswordTests clear_password_tests(const Engine& e, std::string_view read_password,
                                   std::string_view modify_password) {
  const std::string_view user = current_user(e);
  const bool no_read = is_no_password(read_password), no_modify = is_no_password(modify_password);
  // A password that stands for none never matches a USER of NONE.
  const bool read_is_user = !no_read && same_password(read_password, user);
  const bool modify_is_user = !no_modify && same_password(modify_password, user);
  return password_tests(no_read, read_is_user, no_modify, modify_is_user);
}

bool check_owner(Engine& e) {
  if (!e.storage.open) {
    set_error(e, kNoDatabase);
    return false;
  }
  if (!owner_rights(e)) {
    set_error(e, kMsgNoOwnerRights);
    return false;
  }
  return true;
}

bool may_access(Engine& e, int table, AccessKind kind, std::optional<std::string_view> column) {
  return allowed(e, table, kind, column, 0);
}

bool check_access(Engine& e, int table, AccessKind kind, std::optional<std::string_view> column) {
  if (!e.storage.open) {
    set_error(e, kNoDatabase);
    return false;
  }
  if (allowed(e, table, kind, column, 0)) return true;
  set_error(e, kRefused);
  return false;
}

}  // namespace zent
