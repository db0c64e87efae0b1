// Reads and writes of the three database files. Every database file access goes through
// here: a short read is fatal error 52, a short write fatal error 56, and in read-only
// mode any write shows "-WARNING- The database is opened read-only" and is fatal error 56.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/storage.h"

namespace zent {

struct Engine;

// Exactly n bytes at `offset`.
void db_read(Engine& e, DbFile f, uint32_t offset, void* buf, size_t n);
// Up to n bytes at `offset` (fewer at the end of the file): the count read.
size_t db_read_upto(Engine& e, DbFile f, uint32_t offset, void* buf, size_t n);
// Up to n bytes at `offset`, or -1 when the read fails (no fatal error). A read of file 1
// refused for a moment (a peer's probe of a locked byte on a file system with mandatory
// locks) is tried again.
int64_t db_read_try(Engine& e, DbFile f, uint32_t offset, void* buf, size_t n);
// Exactly n bytes at `offset`.
void db_write(Engine& e, DbFile f, uint32_t offset, const void* buf, size_t n);
// The file's length in bytes (fatal error 52 when it cannot be asked).
uint32_t db_file_size(Engine& e, DbFile f);

// A storage warning ("-WARNING- ..."): shown while error messages are on, with a beep when
// the bell is on; it sets no error code.
void storage_warning(Engine& e, std::string_view text);

}  // namespace zent
