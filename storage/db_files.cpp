/*
 * Moves bytes between memory and the database files, turning failures into fatal errors except in
 * db_read_try, which reports them to its caller. Reads funnel down from the exact form through the
 * "up to" form to that one, where the key block cache and the retries live. Writes discard the
 * cache and run the storage's before-write hook before touching the file, so a write made around
 * this path could leave old key blocks in use.
 */
#include "storage/db_files.h"

#include <time.h>

#include <cerrno>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"

namespace zent {

namespace {

File& file_of(Engine& e, DbFile f) { return e.storage.files[size_t(f)]; }

}  // namespace

void db_read(Engine& e, DbFile f, uint32_t offset, void* buf, size_t n) {
  if (db_read_upto(e, f, offset, buf, n) != n) fatal_error(e, kFatalCannotRead);
}

size_t db_read_upto(Engine& e, DbFile f, uint32_t offset, void* buf, size_t n) {
  if (n == 0) return 0;
  const int64_t got = db_read_try(e, f, offset, buf, n);
  if (got < 0) fatal_error(e, kFatalCannotRead);
  return size_t(got);
}

int64_t db_read_try(Engine& e, DbFile f, uint32_t offset, void* buf, size_t n) {
  constexpr int kRetries = 50;
  File& file = file_of(e, f);
  if (n == 0) return 0;
  if (!file.is_open()) return -1;
  // Whole key blocks, while no other user can write the key file.
  if (f == DbFile::Keys && n == KeyBlockCache::kBlockBytes && offset % KeyBlockCache::kBlockBytes == 0 &&
      !e.storage.multi_user) {
    KeyBlockCache& cache = e.storage.key_blocks;
    if (cache.get(offset, buf)) return int64_t(n);
    const int64_t got = file.read_at(offset, buf, n);
    // A block is kept only when read in full; a short one at the end of the file would otherwise
    // be returned later as a whole block.
    if (got == int64_t(n)) cache.put(offset, buf);
    return got;
  }
  for (int tries = 0;; ++tries) {
    const int64_t got = file.read_at(offset, buf, n);
    // With 50 retries and a 2 ms pause before each, a refused catalog read is tried 51 times over
    // at least 100 ms before its failure is returned. Other files and other errors return at once.
    if (got >= 0 || f != DbFile::Catalog || file.last_error() != EACCES || tries == kRetries) return got;
    struct timespec pause {0, 2000000L};
    nanosleep(&pause, nullptr);
  }
}

void db_write(Engine& e, DbFile f, uint32_t offset, const void* buf, size_t n) {
  // Tested before the length, so even an empty write is fatal in read-only mode.
  if (e.storage.read_only) {
    storage_warning(e, "-WARNING- The database is opened read-only");
    fatal_error(e, kFatalCannotWrite);
  }
  if (n == 0) return;
  if (f == DbFile::Keys) e.storage.key_blocks.drop();
  File& file = file_of(e, f);
  // Counted, and the hook called, before the outcome is known: a write that then fails has still
  // done both.
  ++e.storage.file_writes[size_t(f)];
  if (e.storage.before_write) e.storage.before_write(e.storage.before_write_ctx);
  if (!file.is_open() || !file.write_at(offset, buf, n)) fatal_error(e, kFatalCannotWrite);
}

uint32_t db_file_size(Engine& e, DbFile f) {
  const int64_t s = file_of(e, f).size();
  if (s < 0) fatal_error(e, kFatalCannotRead);
  // A larger file is reported as UINT32_MAX, since offsets here are 32 bits wide.
  return s > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(s);
}

void storage_warning(Engine& e, std::string_view text) {
  if (!e.vm.show_errors) return;
  if (e.console.bell) beep(e);
  put_text(e, text);
  new_line(e);
}

}  // namespace zent
