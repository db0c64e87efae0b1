/*
 * Keeps the current USER and compares it with the scrambled passwords in the database header and
 * the table definitions. Operands are checked for length, unscrambled and checked for characters
 * before they are used; comparison is on clear text, storage on the scrambled form. Having no
 * password has two forms: a cleared USER in the settings, and the scrambled word NONE in a stored
 * field. Owner rights are worked out anew at each call from the USER and the header field, so the
 * statements that change either must test the rights first.
 */
#include "security/passwords.h"

#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "core/errors.h"
#include "console/message_display.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/catalog/table_info.h"

namespace zent {

namespace {

constexpr int kNoSuchTable = 2038;

int fail(Engine& e, int error) {
  set_error(e, error);
  return -1;
}

const uint8_t* owner_field(const Engine& e) { return e.storage.fixed.data() + kHdrOwnerPassword; }

// The clear text of a scrambled operand, or nothing (error 198) when it cannot be a password.
bool unscramble_operand(Engine& e, std::string_view scrambled, bool too_long, Secret& out) {
  if (too_long || scrambled.size() > kPasswordLength) {
    set_error(e, kMsgPasswordTooLong);
    return false;
  }
  out = password_unscramble(password_key(e), reinterpret_cast<const uint8_t*>(scrambled.data()),
                            scrambled.size());
  if (!password_text_valid(out.view())) {
    // Leaves the caller no text from a rejected operand.
    out.clear();
    set_error(e, kMsgPasswordTooLong);
    return false;
  }
  return true;
}

// Any spelling of no password clears the USER, and current_user() turns that back into NONE.
void make_user(Engine& e, std::string_view clear) {
  if (is_no_password(clear)) e.values.settings.user.clear();
  else e.values.settings.user.set(clear);
}

}  // namespace

const PasswordKey& password_key(const Engine& e) {
  return e.opts.password_key ? *e.opts.password_key : kDefaultPasswordKey;
}

std::string_view current_user(const Engine& e) {
  const Secret& u = e.values.settings.user;
  return u.given() ? u.view() : std::string_view("NONE");
}

bool stored_matches_user(const Engine& e, const uint8_t field[8]) {
  const PasswordKey& key = password_key(e);
  // Without this test a USER of NONE would equal a field that holds NONE, and an unset password
  // would count as matched.
  if (stored_is_no_password(key, field)) return false;
  const Secret clear = password_unscramble(key, field, kPasswordLength);
  return same_password(clear.view(), current_user(e));
}

bool owner_rights(const Engine& e) {
  if (!e.storage.open) return false;
  const uint8_t* field = owner_field(e);
  return stored_is_no_password(password_key(e), field) || stored_matches_user(e, field);
}

bool password_for_dump(const Engine& e, const uint8_t field[8], Secret& out) {
  // Cleared before the rights test, so a refusal hands back nothing, not even an earlier value.
  out.clear();
  if (!owner_rights(e)) return false;
  const PasswordKey& key = password_key(e);
  if (stored_is_no_password(key, field)) {
    out.set("NONE");
    return true;
  }
  const Secret clear = password_unscramble(key, field, kPasswordLength);
  // A field holding ABC and five blanks is given as ABC.
  std::string_view v = clear.view();
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  out.set(v);
  return true;
}

bool user_for_dump(const Engine& e, Secret& out) {
  out.clear();
  if (!owner_rights(e)) return false;
  out.set(current_user(e));
  return true;
}

bool set_user_clear(Engine& e, std::string_view clear) {
  if (!password_text_valid(clear)) {
    set_error(e, kMsgPasswordTooLong);
    return false;
  }
  make_user(e, clear);
  return true;
}

bool set_user_scrambled(Engine& e, std::string_view scrambled, bool too_long) {
  Secret clear;
  if (!unscramble_operand(e, scrambled, too_long, clear)) return false;
  make_user(e, clear.view());
  return true;
}

void prompt_user(Engine& e) {
  ScreenOnly only(e);
  put_text(e, "Enter your password:");
  char typed[kPasswordLength];
  size_t n = 0;
  bool escaped = false;
  while (true) {
    const uint16_t k = read_key(e);
    if (k == KEY_ENTER) break;
    if (k == KEY_ESC) {
      escaped = true;
      break;
    }
    if (k == KEY_BKSP) {
      // Only the count shrinks; the character stays in the buffer until it is overwritten or wiped
      // at the end.
      if (n > 0) --n;
      continue;
    }
    // Keys without a character have a zero low byte, so they fail the range test and beep, as does
    // a ninth character.
    const uint8_t c = uint8_t(k & 0xFF);
    if (n < kPasswordLength && c >= 32 && c <= 126) typed[n++] = char(c);
    else beep(e);
  }
  new_line(e);
  // [ENTER] with nothing typed makes the USER NONE, while [ESC] leaves him as he was.
  if (!escaped) make_user(e, std::string_view(typed, n));
  // Through a volatile pointer the compiler may not drop these writes, though the buffer is not
  // read again.
  volatile char* p = typed;
  for (size_t i = 0; i < sizeof typed; ++i) p[i] = 0;
}

int set_owner_password(Engine& e, std::string_view scrambled, bool too_long) {
  if (!e.storage.open) return fail(e, kMsgNoDatabase);
  Secret clear;
  if (!unscramble_operand(e, scrambled, too_long, clear)) return -1;
  const PasswordKey& key = password_key(e);
  uint8_t* field = e.storage.fixed.data() + kHdrOwnerPassword;
  const bool has_owner = !stored_is_no_password(key, field);
  bool differs;
  if (has_owner) {
    const Secret old = password_unscramble(key, field, kPasswordLength);
    differs = !same_password(clear.view(), old.view());
  } else {
    differs = !is_no_password(clear.view());
  }
  // Must precede make_user(), after which the test would see the new USER. With A stored, USER C
  // giving A becomes A and changes nothing; C giving B is refused; USER A giving B stores B and
  // becomes B. A database without an owner password lets anyone set the first.
  if (has_owner && differs && !owner_rights(e)) return fail(e, kMsgNoOwnerRights);
  make_user(e, clear.view());
  if (!differs) return 0;
  password_scramble(key, is_no_password(clear.view()) ? std::string_view("NONE") : clear.view(), field);
  // The field above is changed in memory in both cases; only in multi-user mode is the catalog
  // written here, inside its section.
  if (e.storage.multi_user) {
    CatalogSection section(e);
    write_catalog(e);
  }
  show_note(e, "The owner password is changed");
  return 0;
}

int set_table_password(Engine& e, std::string_view table, std::string_view scrambled, bool too_long,
                       bool modify) {
  if (!e.storage.open) return fail(e, kMsgNoDatabase);
  // Length is tested before the table is looked up, but characters only after the owner test, so
  // the order of the checks decides which error a doubly wrong statement gets.
  if (too_long || scrambled.size() > kPasswordLength) return fail(e, kMsgPasswordTooLong);
  int t = -1;
  if (find_table(e, table, &t) == kTableMissing) {
    uint8_t field[8];
    catalog_name_field(table, field);
    set_message_arg(e, catalog_name_text(field), 1);
    return fail(e, kNoSuchTable);
  }
  if (!owner_rights(e)) return fail(e, kMsgNoOwnerRights);
  Secret clear;
  if (!unscramble_operand(e, scrambled, false, clear)) return -1;
  const std::string_view stored = is_no_password(clear.view()) ? std::string_view("NONE") : clear.view();
  // Scrambles straight into the definition in memory, so every check must be done by now; the
  // write below then stores the entry.
  password_scramble(password_key(e), stored, table_def(e.storage, t) + (modify ? kTdModifyPassword : kTdReadPassword));
  write_table_def(e, t);
  return 0;
}

// ---- what the catalog and the definition block ask ------------------------------------

void password_stored_form(const Engine& e, std::string_view password, uint8_t out[8]) {
  // Applies no text check of its own, unlike the statements above.
  password_scramble(password_key(e), password, out);
}

bool definition_owner_rights(Engine& e) { return owner_rights(e); }

}  // namespace zent
