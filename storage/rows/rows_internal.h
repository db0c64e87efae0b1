// Helpers shared by the row primitives.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zent {

struct Engine;
struct TableInfo;

// The bytes [pos + off, pos + off + n) when they lie in a record still held in an append
// buffer; nullptr otherwise.
uint8_t* buffered_bytes(Engine& e, int32_t pos, uint32_t off, size_t n);
// Writes bytes of a record: into its append buffer when it is still there, else to file 2.
void write_record_bytes(Engine& e, int32_t pos, uint32_t off, const void* data, size_t n);
// Reads bytes of a record: from its append buffer when it is still there, else from file 2
// (exactly n bytes).
void read_record_bytes(Engine& e, int32_t pos, uint32_t off, void* out, size_t n);
// As read_record_bytes, but false (no fatal error) when the file holds fewer than n bytes there.
bool try_read_record_bytes(Engine& e, int32_t pos, uint32_t off, void* out, size_t n);
// The position of the live row a chain walk reads at the forwarding record `from` (which names
// `to`), or 0: see unlinked_moved_row (rows_moved.h). `last`: the walk's last row.
int32_t moved_row_to_read(Engine& e, int32_t first, int32_t last, int32_t from, int32_t to);

// Multi-user mode, a table this user has not locked: its entry is read again from file 1 and
// its counters taken into `t` (others may have changed them). Call under the catalog section.
void reread_table_def(Engine& e, TableInfo& t);
// A table others may append to (see table_def_shared): nothing of the stream stays buffered,
// the table's counters are read again and the stream's next record links after the table's
// last row as the file has it now. Call under the catalog section.
struct AppendStream;
void follow_shared_table(Engine& e, AppendStream& s, TableInfo& t);

}  // namespace zent
