// Row records in file 2 and the primitives that read, scan, append, delete and rewrite them.
//
// Record (little-endian), at its 1-based position:
//   0  i32 next      the next record of the table's chain, 0 at its end
//   4  i32 previous  the table's last row when this one was appended, 0 for the first
//   8  i16 length    1..4096 live; negative: deleted (the negated length); 0: forwarding
//   10 row data      length bytes; a forwarding record's first 4 bytes: the new position
//
// Chains only go forward in the file (rows are appended at the end), so every reader
// follows next and forwarding positions strictly forward and never past the table's last
// row: a damaged file ends a walk, it never loops or leaves the file.
//
// Crash safety: data reaches the file before the pointers that reach it (an appended run
// before the next field that links it), and the data end on disk covers space before the
// space is written. A moved row is written, then forwarded to, then linked (rows_moved.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"
#include "storage/catalog/table_info.h"

namespace zent {

struct Engine;

constexpr int kRowHeaderSize = 10;
constexpr int kMaxRowLength = 4096;
constexpr int kRecordBufferSize = kRowHeaderSize + kMaxRowLength;  // 4106: any record
constexpr int kWindowSize = 5120;
constexpr int kAppendBufferSize = 5120;
constexpr int kNoteSlack = 10;

constexpr uint32_t kRecNext = 0;
constexpr uint32_t kRecPrevious = 4;
constexpr uint32_t kRecLength = 8;

inline int32_t rec_next(const uint8_t* rec) { return rd32s(rec + kRecNext); }
inline int32_t rec_previous(const uint8_t* rec) { return rd32s(rec + kRecPrevious); }
inline int rec_length(const uint8_t* rec) { return rd16s(rec + kRecLength); }

enum RecordKind : int { kRecordDeleted = -1, kRecordForward = 0, kRecordLive = 1 };

// ---- reading ---------------------------------------------------------------------------

// Reads the record at `pos` into buf: `count` bytes (header included); with a count of
// kRecordBufferSize or more, the header and then exactly its length. 1 live, 0 forwarding,
// -1 deleted or a length above 4096. Records still in an append buffer are read from there.
int read_row(Engine& e, int32_t pos, size_t count, uint8_t* buf);
// As read_row (whole record), following forwarding records (strictly forward, inside data
// end) to the row; `pos` becomes the final position. buf: kRecordBufferSize bytes.
int read_row_at(Engine& e, int32_t& pos, uint8_t* buf);
// The position of the table's first live row, 0 when none.
int32_t first_row(Engine& e, const TableInfo& t);
// 1 and the record (in buf, kRecordBufferSize bytes) of the first live row at or after `pos`
// along the table's chain (`pos` becomes its position); -1 at the end of the chain.
int next_live_row(Engine& e, const TableInfo& t, int32_t& pos, uint8_t* buf);

// ---- sequential scans ------------------------------------------------------------------

// A read buffer over file 2, aligned to 512 bytes.
struct ScanWindow {
  int32_t first = 0;  // position of data[0]; 0 while empty
  int32_t last = 0;   // position of the last byte held
  std::array<uint8_t, kWindowSize> data{};

  bool holds(int32_t pos, uint32_t n) const {
    return first > 0 && pos >= first && int64_t(pos) + n - 1 <= last;
  }
  uint8_t* at(int32_t pos) { return data.data() + (pos - first); }
};

// The condition a scan tests each live row with (the row data, `len` bytes): 1 the row
// passes, 0 it does not, -1 the scan ends here (the test failed).
using RowTest = int (*)(Engine& e, void* ctx, const TableInfo& t, int32_t pos,
                        const uint8_t* row, size_t len);

// The sequential mode of a selection cursor.
struct RowCursor {
  int table = -1;
  TableInfo info;       // the table as it was when the scan started (given to the test)
  int32_t next = 0;     // the position to look at next, 0 at the end
  int32_t end = 0;      // the table's last row when the scan started: rows moved or
                        // appended by the scan itself lie beyond it and are not visited
  int32_t cap = 0;      // the data end when the scan started: the window holds no more
  int32_t row_size = 0;
  int32_t current = 0;  // the row delivered last
  uint8_t* record = nullptr;  // its record (in the window or in `direct`)
  size_t length = 0;          // its data length
  RowTest test = nullptr;
  void* test_ctx = nullptr;
  bool first_load = true;
  ScanWindow window;
  std::array<uint8_t, kRecordBufferSize> direct{};  // a record the window cannot hold
};

// Starts a scan of the table from its first row.
void scan_open(Engine& e, RowCursor& c, const TableInfo& t, RowTest test = nullptr,
               void* ctx = nullptr);
// 1 and the next live row that passes the test (c.current, c.record, c.length), or -1.
int scan_next(Engine& e, RowCursor& c);

// ---- appending -------------------------------------------------------------------------

// One sequence of appends to one table, batched into 5120-byte writes. A table has at most
// one open stream at a time.
struct AppendStream {
  AppendStream() = default;
  ~AppendStream() noexcept(false);
  AppendStream(const AppendStream&) = delete;
  AppendStream& operator=(const AppendStream&) = delete;

  Engine* engine = nullptr;  // set while open (registered with the storage state)
  int table = -1;
  int32_t run_start = -1;  // position of the first buffered record, -1 when none
  int32_t last = 0;        // position of the last record appended
  int32_t expected = -1;   // the position the next record should get, -1 at the start
  int32_t count = 0;       // rows appended
  size_t used = 0;         // bytes used in buf
  // Key entries that may reach the key file name rows of this stream: before any key block
  // is written, its rows and the table's entry reach the file (make_named_rows_durable).
  bool named = false;
  std::array<uint8_t, kAppendBufferSize> buf{};
};

void open_append(Engine& e, AppendStream& s, const TableInfo& t);
// Reserves a record of `len` data bytes (1..4096, else fatal error 55) at the end of file 2:
// its position in *pos and its data in the buffer for the caller to fill. The table's last
// row and row count (in t) follow.
uint8_t* append_row(Engine& e, size_t len, TableInfo& t, AppendStream& s, int32_t* pos);
// Writes what is buffered (the chain then ends with next = 0 at the last record).
void flush_append(Engine& e, AppendStream& s);
// Flushes and closes the stream: the number of rows appended.
int32_t close_append(Engine& e, AppendStream& s);
// append_row, the data copied, the keys told: the new position. A key block that names the
// row is written only after the row is on disk and the table reaches it.
int32_t insert_row(Engine& e, TableInfo& t, AppendStream& s, const uint8_t* row, size_t len);
// Called before a key block is written: every stream whose rows key entries name writes
// them, and the table's first row, last row and row count reach the catalog and file 1.
void make_named_rows_durable(Engine& e);
// Flushes the open streams of one table, or of every table (table -1).
void flush_streams(Engine& e, int table = -1);

// ---- changing --------------------------------------------------------------------------

// Marks the live row at `pos` deleted, removes it from the keys, updates the counts (with
// "-WARNING- Row-number of the table may be inconsistent" when the count was already 0) and
// writes the table_def back. 1 deleted, 0 it was not live. `keys_held`: the caller holds the
// table's keys (a KeyHold, storage/keys/keys.h); the key maintenance finds held keys either way.
int delete_row(Engine& e, bool keys_held, int32_t pos, TableInfo& t);

// Rewrites the live row at `pos` with new row data (`len` used bytes; the caller stored the
// new values, computed columns and checked the rules). A row longer than its record moves to
// the end of the file through `s` and leaves a forwarding record; otherwise the record keeps
// its place and capacity. Only the changed record is written, never a whole window; the
// cursor's window copy (when it holds the record) is updated too. 1, or 0 when the row was
// not live.
int rewrite_row(Engine& e, RowCursor* c, int32_t pos, const uint8_t* row, size_t len,
                TableInfo& t, AppendStream& s);

// The size of the per-table read buffers of forms and reports: the largest multiple of 512 up
// to 4096 with buffers x size below free_memory - 18432; 512 when none fits, and always 512
// while a form edits rows in multi-user mode.
uint32_t read_buffer_size(uint32_t buffers, uint64_t free_memory, bool multi_user_form_edit);

}  // namespace zent
