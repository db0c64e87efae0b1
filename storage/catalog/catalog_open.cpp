// Opening, creating, closing and reloading a database.
#include <cerrno>
#include <cstring>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/dos_names.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_hooks.h"
#include "storage/catalog/catalog_lock.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/catalog_validate.h"
#include "storage/db_files.h"
#include "storage/locks/locks.h"
#include "storage/pack/pack.h"
#include "storage/rows/rows.h"
#include "values/settings.h"

namespace zent {

namespace {

constexpr size_t kNameLimit = 74;       // the whole name is shorter
constexpr size_t kStemMax = 7;          // the name proper
constexpr size_t kDirectoryMax = 70;    // directory part of the full path
constexpr const char* kFileSuffix[3] = {"1.qdx", "2.qdx", "3.qdx"};

// A database name: the whole text shorter than 74 characters, the part after the last
// separator 1 to 7 characters (the stem of the three file names).
bool name_acceptable(std::string_view name) {
  if (name.size() >= kNameLimit) return false;
  const size_t sep = name.find_last_of("\\/:");
  const size_t stem = sep == std::string_view::npos ? name.size() : name.size() - sep - 1;
  return stem >= 1 && stem <= kStemMax;
}

// Where a database name points: a name with a drive is used as it is; otherwise it goes
// below the current directory of the current drive, or below its root when it begins
// with a backslash.
std::string full_path(const Engine& e, std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') return std::string(name);
  std::string path(1, os_current_drive(e.os));
  path += ':';
  if (name[0] == '\\' || name[0] == '/') return path + std::string(name);
  const std::string cwd = os_current_dir(e.os);
  path += cwd;
  if (path.back() != '\\') path += '\\';
  return path + std::string(name);
}

std::string file_name(const std::string& path, int f) { return path + kFileSuffix[f]; }

Share share_mode(bool multi_user) { return multi_user ? Share::DenyNone : Share::Compat; }

// Opens an existing database file; a read-only database falls back to read access when the
// file may not be written.
bool open_file(Engine& e, int f, bool read_only, bool multi_user) {
  Storage& s = e.storage;
  const auto host = dos_to_host(e.os, file_name(s.path, f), NameUse::Existing);
  if (!host) return false;
  File& file = s.files[size_t(f)];
  if (!file.open(*host, Access::ReadWrite, share_mode(multi_user))) {
    const int err = file.last_error();
    if (!read_only || (err != EACCES && err != EROFS && err != EPERM)) return false;
    if (!file.open(*host, Access::ReadOnly, share_mode(multi_user))) return false;
  }
  s.host_paths[size_t(f)] = *host;
  return true;
}

// Creates a database file (empty); in multi-user mode an existing file is opened instead.
bool create_file(Engine& e, int f, bool multi_user) {
  Storage& s = e.storage;
  const auto host = dos_to_host(e.os, file_name(s.path, f), NameUse::Create);
  if (!host) return false;
  File& file = s.files[size_t(f)];
  bool ok;
  if (multi_user) {
    ok = file.create_new(*host, Share::DenyNone) ||
         (file.last_error() == EEXIST && file.open(*host, Access::ReadWrite, Share::DenyNone));
  } else {
    ok = file.create(*host, Share::Compat);
  }
  if (ok) s.host_paths[size_t(f)] = *host;
  return ok;
}

void forget_database(Storage& s) {
  for (File& f : s.files) f.close();
  s.key_blocks.drop();
  s.open = false;
  s.read_only = false;
  s.multi_user = false;
  s.streams.clear();
  s.held_keys.clear();
  s.catalog_nesting = 0;
  s.catalog_locked = false;
  ++s.row_changes;
  for (uint64_t& w : s.file_writes) ++w;
  s.db_lock = 0;
  s.ticket = 0;
  s.ticket_table = -1;
  s.definition_hold = false;
  s.path.clear();
  s.name.clear();
  for (auto& p : s.host_paths) p.clear();
}

int refuse(Engine& e, int error) {
  forget_database(e.storage);
  e.vm.db_readonly = false;
  set_error(e, error);
  return -1;
}

// The multi-user protocol is used only when it is asked for and the catalog file takes
// byte-range locks (a file system without locks opens the database for one user).
bool locking_works(File& f) {
  for (uint32_t byte : {0u, 1u}) {
    const LockResult r = f.lock(byte, 1);
    if (r == LockResult::Ok) {
      f.unlock(byte, 1);
      return true;
    }
    if (r == LockResult::Conflict) return true;  // somebody holds it: locking is there
  }
  return false;
}

bool read_exactly(Engine& e, uint32_t offset, void* buf, size_t n) {
  return db_read_try(e, DbFile::Catalog, offset, buf, n) == int64_t(n);
}

// Reads the header and the directories of file 1 into the buffers given. False when they
// cannot be read or are not sound; a failed read is no fatal error, and nothing is kept.
// The lock bytes (56..136) are never read: where locks are mandatory, a peer's are unreadable.
bool read_catalog(Engine& e, uint8_t* header, std::vector<uint8_t>& tables,
                  std::vector<uint8_t>& columns) {
  if (!read_exactly(e, 0, header, kHeaderSize)) return false;
  if (!header_sound(header)) return false;
  const size_t tsize = size_t(rd16s(header + kHdrTableCount)) * kTableDefSize;
  const size_t csize = size_t(rd16s(header + kHdrColumnCount)) * kColumnDefSize;
  if (tsize && !read_exactly(e, kTableDirOffset, tables.data(), tsize)) return false;
  if (csize && !read_exactly(e, uint32_t(kTableDirOffset + tsize), columns.data(), csize)) return false;
  return true;
}

// Multi-user mode was asked for but the file takes no locks: the database is used by this
// user alone, so its files are opened again exclusively (error 7 when others have them open).
bool reopen_alone(Engine& e) {
  Storage& s = e.storage;
  for (int f = 0; f < 3; ++f) {
    File& file = s.files[size_t(f)];
    if (!file.writable()) continue;  // read access only: it changes nothing, it keeps sharing
    file.close();
    if (!file.open(s.host_paths[size_t(f)], Access::ReadWrite, Share::Compat)) return false;
  }
  return true;
}

void note_disk_state(Storage& s) {
  s.data_end_on_disk = data_end(s);
  s.disk_tables = table_count(s);
  s.disk_columns = column_count(s);
}

}  // namespace

int open_database(Engine& e, std::string_view name, bool read_only) {
  if (!name_acceptable(name)) {
    set_error(e, kMsgInvalidName);
    return -1;
  }
  close_database(e);
  Storage& s = e.storage;
  s.path = full_path(e, name);
  if (s.path.size() - name.size() > kDirectoryMax + 2) return refuse(e, kMsgInvalidName);
  s.name = std::string(name);
  const bool want_multi = e.values.settings.multi_user;
  if (const auto host = dos_to_host(e.os, file_name(s.path, 0), NameUse::Existing)) finish_pack_switch(*host);
  if (!open_file(e, 0, read_only, want_multi)) return refuse(e, kMsgCannotOpenDatabase);
  s.open = true;  // the files are readable from here on
  s.key_blocks.drop();
  s.multi_user = want_multi && locking_works(s.files[0]);  // others may be saving the catalog

  // The fixed part (settings, lock area cleared, header) and the table and column
  // directories, validated before anything relies on them.
  std::array<uint8_t, kFixedSize> fixed{};
  {
    CatalogSaveLock reading(e, false);
    if (!read_exactly(e, kSettingsOffset, fixed.data() + kSettingsOffset, kFixedSize - kSettingsOffset))
      return refuse(e, kMsgCannotOpenDatabase);
    if (!read_catalog(e, fixed.data(), s.tables, s.columns)) return refuse(e, kMsgCannotOpenDatabase);
  }
  s.fixed = fixed;

  // The rows and keys files; a missing one is made again only while its counter says it
  // never held anything, so lost data is never papered over with an empty file.
  for (int f = 1; f <= 2; ++f) {
    if (open_file(e, f, read_only, want_multi)) continue;
    const int32_t counter = f == 1 ? data_end(s) : key_end(s);
    if (counter != 0 || !create_file(e, f, want_multi)) return refuse(e, kMsgCannotOpenDatabase);
  }
  if (!directories_sound(s.fixed.data(), s.tables.data(), s.columns.data(),
                         db_file_size(e, DbFile::Rows)))
    return refuse(e, kMsgCannotOpenDatabase);

  // The settings stored with the database become live.
  settings_load(e, s.fixed.data() + kSettingsOffset);
  s.read_only = read_only;
  e.vm.db_readonly = read_only;
  s.multi_user = want_multi && locking_works(s.files[0]);
  s.key_blocks.drop();
  if (want_multi && !s.multi_user && !reopen_alone(e)) return refuse(e, kMsgCannotOpenDatabase);
  note_disk_state(s);
  show_note(e, " Database exists");
  return 0;
}

bool database_file_names(Engine& e, std::string_view name, std::string& path, std::array<std::string, 3>& hosts) {
  if (!name_acceptable(name)) {
    set_error(e, kMsgInvalidName);
    return false;
  }
  path = full_path(e, name);
  if (path.size() - name.size() > kDirectoryMax + 2) {
    set_error(e, kMsgInvalidName);
    return false;
  }
  for (int f = 0; f < 3; ++f) {
    const auto host = dos_to_host(e.os, file_name(path, f), NameUse::Create);
    if (!host) {
      set_error(e, kMsgInvalidName);
      return false;
    }
    hosts[size_t(f)] = *host;
  }
  return true;
}

int create_database(Engine& e, std::string_view name) {
  if (!name_acceptable(name)) {
    set_error(e, kMsgInvalidName);
    return -1;
  }
  close_database(e);
  Storage& s = e.storage;
  s.path = full_path(e, name);
  if (s.path.size() - name.size() > kDirectoryMax + 2) return refuse(e, kMsgInvalidName);
  if (dos_to_host(e.os, file_name(s.path, 0), NameUse::Existing)) {
    s.path.clear();
    return open_database(e, name, false);
  }
  s.name = std::string(name);
  const bool want_multi = e.values.settings.multi_user;
  for (int f = 0; f < 3; ++f) {
    if (create_file(e, f, want_multi)) continue;
    set_message_arg(e, file_name(s.path, f), 1);
    return refuse(e, kMsgCannotCreateFile);
  }
  s.open = true;
  s.key_blocks.drop();

  // The whole fixed part goes to the file at once, so that the database opens even when
  // nothing else is ever written.
  s.fixed.fill(0);
  uint8_t* h = s.fixed.data();
  wr16(h + kHdrMagic, uint16_t(kMagic));
  const uint16_t positions[8] = {1, 138, 1098, 0, 0, 0, kTableDirPosition, kTableDirPosition};
  const uint16_t sizes[8] = {uint16_t(kHeaderSize), 960, 120, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    wr16(h + kHdrPositions + 2 * i, positions[i]);
    wr16(h + kHdrSizes + 2 * i, sizes[i]);
  }
  password_stored_form(e, "NONE", h + kHdrOwnerPassword);
  settings_default_block(h + kSettingsOffset);
  settings_store(e, h + kSettingsOffset, true);
  e.values.settings.changed = 0;
  db_write(e, DbFile::Catalog, 0, h, kFixedSize);
  std::fill(s.tables.begin(), s.tables.end(), 0);
  std::fill(s.columns.begin(), s.columns.end(), 0);

  s.read_only = false;
  e.vm.db_readonly = false;
  s.multi_user = want_multi && locking_works(s.files[0]);
  s.key_blocks.drop();
  if (want_multi && !s.multi_user && !reopen_alone(e)) return refuse(e, kMsgCannotCreateFile);
  note_disk_state(s);
  return 0;
}

void close_database(Engine& e) {
  Storage& s = e.storage;
  if (!s.open) return;
  if (s.close_load) s.close_load(e);
  if (!s.read_only) {
    flush_streams(e);
    if (!s.multi_user) save_catalog(e);
  }
  release_on_close(e);
  bool failed = false;
  for (File& f : s.files)
    if (!f.close()) failed = true;
  if (s.close_selections) s.close_selections(e);
  forget_database(s);
  e.vm.db_readonly = false;
  if (failed) set_error(e, kMsgCloseFailed);
}

int reload_catalog(Engine& e) {
  Storage& s = e.storage;
  if (!s.open || !s.multi_user) return 0;
  std::array<uint8_t, kHeaderSize> header{};
  std::vector<uint8_t> tables(s.tables.size()), columns(s.columns.size());
  CatalogSaveLock reading(e, false);
  if (!read_catalog(e, header.data(), tables, columns) ||
      !directories_sound(header.data(), tables.data(), columns.data(),
                         db_file_size(e, DbFile::Rows))) {
    set_error(e, kMsgCannotOpenDatabase);
    return -1;
  }
  std::memcpy(s.fixed.data(), header.data(), kHeaderSize);
  s.tables.swap(tables);
  s.columns.swap(columns);
  note_disk_state(s);
  return 0;
}

}  // namespace zent
