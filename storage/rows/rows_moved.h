// Moved rows met along a table's chain.
//
// A row that moves is written at the end of the file first, then its old record forwards to
// it, and only then is the new record linked at the chain's end (rewrite_row). A walk passes
// over a forwarding record whose row is linked later in the chain, and reads the row at the
// forwarding record when it is not: a move cut short between the forward and the link leaves
// the row reachable exactly once, never twice and never lost.
//
// A record is in the chain when it lies at or before the walk's last row and is the table's
// first row or the record its previous field names links to it (next). Both hold for every
// record an append stream links, and a record outside the chain fails them for good: its
// previous record's next is 0 or links a later append. A moved record outside the chain
// links to nothing (next 0) and lies after its previous record; anything else is damage and
// is passed over.
#pragma once
#include <cstdint>

#include "platform/bytes.h"
#include "storage/rows/rows.h"

namespace zent {

// `read(pos, off, out, n)` reads n bytes of the record at pos from offset off; false when they
// are not there. `first`, `last`: the table's first row and the walk's last row. `from`: the
// forwarding record met, `to` the position it names. The position of the live row the walk
// reads at `from`, or 0 (passed over: linked later, deleted, or a damaged forward).
template <class Read>
int32_t unlinked_moved_row(Read&& read, int32_t first, int32_t last, int64_t data_end, int32_t from,
                           int32_t to) {
  // Rows only move towards the end of the file, so this ends.
  while (to > from && int64_t(to) - 1 + kRowHeaderSize + 4 <= data_end) {
    uint8_t head[kRowHeaderSize + 4];
    if (!read(to, 0, head, sizeof head)) return 0;
    if (to <= last) {
      if (to == first) return 0;
      const int32_t previous = rec_previous(head);
      uint8_t link[4];
      if (previous >= first && previous < to && read(previous, kRecNext, link, 4) && rd32s(link) == to)
        return 0;  // linked: read where the chain reaches it
    }
    // Outside the chain: it must be as a move left it, linked to nothing and after its previous.
    const int32_t previous = rec_previous(head);
    if (rec_next(head) != 0 || previous < first || previous >= to) return 0;
    const int len = rec_length(head);
    if (len >= 1 && len <= kMaxRowLength) return int64_t(to) - 1 + kRowHeaderSize + len <= data_end ? to : 0;
    if (len != 0) return 0;  // deleted since
    from = to;
    to = rd32s(head + kRowHeaderSize);
  }
  return 0;
}

}  // namespace zent
