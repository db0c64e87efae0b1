/*
 * Follows a table's linked records through the rows file and sorts them into live, deleted and
 * forwarding ones, reporting what does not fit. walk_table_chain checks each record's bounds
 * before using it, judges live rows through row_fault, and accepts only links that lead forward,
 * which guarantees an end. Forwarding records are gathered on the way and settled after the walk,
 * when all chain positions are known. The same positions are what later binary searches rely on,
 * so they must stay ascending.
 */
#include "tools/zdb/row_chains.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_moved.h"

namespace zent::zdb {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// The room a note text takes: its length rounded up to an even number, at least 4. Lengths 0 and 3
// take 4 bytes, 5 takes 6. A negative n would wrap around, so callers rule it out first.
size_t note_room(int n) { return std::max<size_t>(4, (size_t(n) + 1) & ~size_t(1)); }

// Judges a live row against the layout; the damage text, empty when sound.
std::string row_fault(const TableLayout& l, const uint8_t* row, size_t len, bool* dirty_slack) {
  // Without NOTE columns a row has one fixed length, and nothing else is checked.
  if (!l.notes) {
    if (len != l.row_length)
      return "length " + num(int64_t(len)) + ", but every row of the table is " + num(l.row_length) + " bytes";
    return {};
  }
  // Even an empty note text takes 4 bytes, so a fixed part of 20 bytes with two NOTE columns needs
  // at least 28.
  if (len < size_t(l.fixed_size) + 4u * size_t(l.note_columns))
    return "length " + num(int64_t(len)) + " is too short for the fixed part and the note texts";
  const size_t used = notes_used_length(l, row, len);
  if (used == 0) {
    // Name the first descriptor that is wrong.
    size_t expected = l.fixed_size;
    // Repeats the tests of notes_used_length to find which column failed. The two loops must stay
    // in step, or the message names the wrong column or none.
    for (const ColumnLayout& c : l.columns) {
      if (c.type != 8) continue;
      const int place = rd16s(row + c.offset), n = rd16s(row + c.offset + 2);
      // A place counts 2-byte units from 1: place 11 is byte 20.
      const size_t at = place >= 1 ? size_t(place - 1) * 2 : 0;
      if (place < 1 || n < 0 || at != expected || at + note_room(n) > len)
        return "the NOTE descriptor of column " + std::string(c.name.data()) + " (place " + num(place) +
               ", length " + num(n) + ") does not name the text at byte " + num(int64_t(expected)) +
               " inside the row";
      expected += note_room(n);
    }
    return "NOTE descriptors are not sound";
  }
  *dirty_slack = std::any_of(row + used, row + len, [](uint8_t b) { return b != 0; });
  return {};
}

}  // namespace

// With a fixed part of 20 bytes and notes of length 5 and 0, the first must have place 11 (byte
// 20) and takes 6 bytes, the second place 14 (byte 26) and takes 4, so the result is 30. A gap, an
// overlap or another order gives 0.
size_t notes_used_length(const TableLayout& l, const uint8_t* row, size_t len) {
  size_t expected = l.fixed_size;
  for (const ColumnLayout& c : l.columns) {
    if (c.type != 8) continue;
    if (size_t(c.offset) + 4 > len) return 0;
    const int place = rd16s(row + c.offset), n = rd16s(row + c.offset + 2);
    if (place < 1 || n < 0) return 0;
    const size_t at = size_t(place - 1) * 2;
    if (at != expected || at + note_room(n) > len) return 0;
    expected += note_room(n);
  }
  return expected;
}

TableChain walk_table_chain(const DatabaseFiles& files, const Catalog& c, const TableDesc& t, Report& r,
                            bool row_checks) {
  // A table without a valid first and last row gives an empty result with walked false, and no
  // message.
  TableChain ch;
  if (t.view() || t.first_row <= 0 || t.last_row < t.first_row) return ch;
  ch.walked = true;
  const std::vector<uint8_t>& f = files.rows();
  const uint64_t size = f.size();
  const int64_t data_end = c.data_end;
  const std::string where = "table " + t.name;
  const std::string topic_chain = where + " chain";
  const std::string topic_rows = where + " rows";
  auto chain_bad = [&](const std::string& what) { r.damage(topic_chain, where + ": " + what); };
  auto row_bad = [&](int32_t p, const std::string& what) {
    r.damage(topic_rows, where + ": row at " + num(p) + ": " + what);
  };
  bool slack_noted = false;
  // Positions count bytes from 1, so position 1 is offset 0. A read that would leave the file
  // copies nothing and returns false.
  auto read_bytes = [&](int32_t pos, uint32_t off, void* out, size_t n) {
    if (pos < 1 || uint64_t(pos) - 1 + off + n > size) return false;
    std::memcpy(out, f.data() + (uint64_t(pos) - 1 + off), n);
    return true;
  };
  // Forwarding records whose row the engine reads there (a move cut short before the link).
  std::vector<std::pair<int32_t, int32_t>> read_at_forward;
  // Adds the row to live even when it is faulty, with sound false, so that row counts stay right.
  // The data pointer leads into the file's bytes, which must outlive the chain.
  auto judge_live = [&](int32_t p, const uint8_t* data, int len) {
    LiveRow row{p, data, size_t(len), false};
    if (t.layout_sound) {
      bool dirty = false;
      const std::string fault = row_fault(t.layout, data, size_t(len), &dirty);
      row.sound = fault.empty();
      if (!fault.empty() && row_checks) row_bad(p, fault);
      if (dirty && row_checks && !slack_noted) {
        slack_noted = true;
        r.note(where + " slack", where + ": row at " + num(p) + " has bytes that are not zero after its last note text");
      }
    }
    ch.live.push_back(row);
  };

  int32_t p = t.first_row, prev = 0;
  for (;;) {
    const uint64_t off = uint64_t(p) - 1;
    const std::string from = prev ? " (the next of " + num(prev) + ")" : " (its first row)";
    // The header must lie inside the file before its length field can be read.
    if (off + kRowHeaderSize > size) {
      chain_bad("record at " + num(p) + from + " lies outside the rows file of " + num(int64_t(size)) + " bytes");
      return ch;
    }
    const uint8_t* rec = f.data() + off;
    const int len = rec_length(rec);
    // A length that is no row length leaves only the header to go by (the engine passes
    // over such a record along its next field).
    const bool odd_length = len > kMaxRowLength || len < -kMaxRowLength;
    // The bytes the record covers: the header plus the absolute length for live and deleted rows
    // (a length of -120 covers 120 data bytes), or plus 4 for a forwarding record, whose data is
    // the new position.
    const uint64_t extent = odd_length ? kRowHeaderSize
                            : len == 0 ? kRowHeaderSize + 4
                                       : kRowHeaderSize + uint64_t(len < 0 ? -len : len);
    if (off + extent > size) {
      chain_bad("record at " + num(p) + from + " of " + num(int64_t(extent)) + " bytes runs past the end of the rows file");
      return ch;
    }
    // Only reported; the bytes are still inside the file, so the walk can go on.
    if (int64_t(off + extent) > data_end)
      chain_bad("record at " + num(p) + " reaches beyond the data end " + num(data_end) +
                " (a later append would overwrite it)");
    ch.positions.push_back(p);
    ch.extents.push_back({uint32_t(off), uint32_t(off + extent)});
    if (rec_previous(rec) != prev && row_checks)
      r.note(where + " previous", where + ": record at " + num(p) + " has previous " + num(rec_previous(rec)) +
                                      ", but follows " + num(prev) + " in the chain (the field is not used once written)");
    const uint8_t* data = rec + kRowHeaderSize;
    if (odd_length) {
      row_bad(p, "length " + num(len) + (len > 0 ? " is above 4096 (the engine passes over it as if deleted)"
                                                  : " is no row length"));
    } else if (len == 0) {
      const int32_t to = rd32s(data);
      // A target that does not lie later is reported here and skipped when the forwards are
      // settled below, so it gives one message.
      if (to <= p)
        chain_bad("forwarding record at " + num(p) + " names " + num(to) + ", not a later position");
      ch.forwards.push_back({p, to});
      const int32_t at = unlinked_moved_row(read_bytes, t.first_row, t.last_row, data_end, p, to);
      if (at > 0) {
        read_at_forward.push_back({p, at});
        const uint8_t* moved = f.data() + (uint64_t(at) - 1);
        // Pushes the row under its own later position, so live is not always ascending: if 100
        // forwards to an unlinked 900, then 900 comes before a row at 200.
        judge_live(at, moved + kRowHeaderSize, rec_length(moved));
      }
    } else if (len < 0) {
      if (row_checks && t.layout_sound && !t.layout.notes && size_t(-len) != t.layout.row_length) {
        row_bad(p, "deleted row of length " + num(-len) + ", but every row of the table is " +
                       num(t.layout.row_length) + " bytes");
      }
      ch.deleted.push_back(p);
      ch.deleted_bytes += extent;
    } else {
      judge_live(p, data, len);
    }
    // Tested before the link is looked at, so the last row's next is never followed, whatever it
    // holds.
    if (p == t.last_row) {
      const int32_t next = rec_next(rec);
      if (next != 0 && row_checks)
        r.note(where + " end", where + ": the last row " + num(p) + " has next " + num(next) +
                                   " (rows appended by an interrupted command; the next append overwrites the link)");
      ch.complete = true;
      break;
    }
    const int32_t next = rec_next(rec);
    if (next == 0) {
      chain_bad("the chain ends at " + num(p) + ", before the last row " + num(t.last_row));
      break;
    }
    // Each next must be greater than p. This rules out loops and keeps positions, deleted and
    // forwards in ascending order for the binary searches.
    if (next <= p) {
      chain_bad("record at " + num(p) + " has next " + num(next) + ", which does not lie after it");
      break;
    }
    if (next > t.last_row) {
      chain_bad("record at " + num(p) + " has next " + num(next) + ", past the last row " + num(t.last_row));
      break;
    }
    prev = p;
    p = next;
  }

  // An incomplete chain is left out: its positions stop early, so linked rows would look unlinked
  // and the live count would be too low.
  if (ch.complete && row_checks) {
    // A moved row lies later in the same chain, or (a move cut short before the link) outside
    // it, read at its forwarding record.
    for (const auto& [from, to] : ch.forwards) {
      if (to <= from) continue;
      const bool linked = std::binary_search(ch.positions.begin(), ch.positions.end(), to);
      auto read = std::find_if(read_at_forward.begin(), read_at_forward.end(),
                               [&, from = from](const auto& fa) { return fa.first == from; });
      // Such a row is in live twice, once from each way of reading it.
      if (linked && read != read_at_forward.end()) {
        chain_bad("the row moved to " + num(to) + " is read twice: at its forwarding record " + num(from) +
                  " and in the chain (its previous field does not link to it)");
        continue;
      }
      if (linked) continue;
      // Outside the chain: the records the forward leads through, up to the row or its deletion.
      bool sound = false;
      // Follows forwards from record to record, each later than the last and inside both data end
      // and file. With 100 to 500 to 900, the record at 500 has length 0 and names 900; the record
      // at 900 has a length and decides the result. Leaving the loop any other way keeps sound
      // false, except when a hop is linked in the chain.
      for (int32_t hop_from = from, hop = to; hop > hop_from && int64_t(hop) - 1 + kRowHeaderSize + 4 <= data_end &&
                                              uint64_t(hop) - 1 + kRowHeaderSize + 4 <= size;) {
        if (hop != to && std::binary_search(ch.positions.begin(), ch.positions.end(), hop)) {
          sound = read == read_at_forward.end();  // linked further on: read there
          break;
        }
        const uint8_t* h = f.data() + (uint64_t(hop) - 1);
        const int n = rec_length(h);
        if (n > kMaxRowLength || n < -kMaxRowLength) break;
        const uint64_t extent = kRowHeaderSize + uint64_t(n == 0 ? 4 : n < 0 ? -n : n);
        if (int64_t(hop) - 1 + int64_t(extent) > data_end || uint64_t(hop) - 1 + extent > size) break;
        if (rec_next(h) != 0 || rec_previous(h) < t.first_row || rec_previous(h) >= hop) break;  // not as a move leaves it
        // Adds records outside the chain to the table's bytes. They come after those of the walk,
        // so extents is not sorted as a whole.
        ch.extents.push_back({uint32_t(hop - 1), uint32_t(uint64_t(hop) - 1 + extent)});
        if (n != 0) {
          // A deleted row ends the trail properly; a live one does so only if it is the row that
          // was read at this forwarding record.
          sound = n < 0 || (read != read_at_forward.end() && read->second == hop);
          break;
        }
        hop_from = hop;
        hop = rd32s(h + kRowHeaderSize);
      }
      if (!sound)
        chain_bad("forwarding record at " + num(from) + " names " + num(to) + ", which is no record of the table");
      else if (read != read_at_forward.end())
        r.note(where + " unlinked move", where + ": the row moved to " + num(read->second) +
                                             " is not linked in the chain (a move was cut short); it is read at "
                                             "its forwarding record " + num(from));
    }
    const int64_t live = int64_t(ch.live.size());
    // Only a count that is too low is damage; one that is too high is a note.
    if (t.row_count < live)
      r.damage(where + " count", where + ": row count " + num(t.row_count) + ", but the chain holds " + num(live) +
                                     " live rows");
    else if (t.row_count > live)
      r.note(where + " count", where + ": row count " + num(t.row_count) + ", but the chain holds " + num(live) +
                                   " live rows (a delete was interrupted; the count is only too high)");
  }
  return ch;
}

}  // namespace zent::zdb
