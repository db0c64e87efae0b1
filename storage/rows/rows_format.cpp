/*
 * Builds, changes and reads the data part of a row. Columns sit at fixed offsets, and the texts of
 * NOTE columns follow the fixed part, packed in column order. A NOTE column's fixed bytes hold a
 * descriptor: the text's place, counted in 2-byte units from 1, and its length in characters.
 * Storing a NOTE can move later texts and change the row's length, so the store functions take
 * `len` by reference and first bring the texts into order with row_repair_notes. A null is a
 * 4-byte marker at the start of the value or text.
 */
#include "storage/rows/rows_format.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "storage/catalog/catalog.h"
#include "storage/db_files.h"
#include "storage/rows/rows.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/formats.h"
#include "values/temp_area.h"

namespace zent {

namespace {

// Must stay equal to the kNullMarker that row_column tests for, or stored nulls would read back as
// data.
constexpr uint8_t kMarker[4] = {0xFF, 0xFF, 0xFF, 0x7F};

// Bytes a text occupies: rounded up to even because places count 2-byte units, and at least 4 so
// that the null marker fits. 0 gives 4, 5 gives 6.
size_t note_room(size_t n) { return std::max<size_t>(4, (n + 1) & ~size_t(1)); }

struct NoteRef {
  size_t offset = 0;  // of the text in the row
  size_t length = 0;  // characters
  bool sound = false;
};

// Place 11 means offset 20. A 5-character text there is sound only if the row has 26 bytes, since
// its whole room must fit. Check `sound` before using the offset.
NoteRef note_ref(const ColumnLayout& c, const uint8_t* row, size_t len) {
  NoteRef r;
  if (c.offset + 4 > len) return r;
  const int place = rd16s(row + c.offset);
  const int n = rd16s(row + c.offset + 2);
  if (place < 1 || n < 0) return r;
  r.offset = size_t(place - 1) * 2;
  r.length = size_t(n);
  r.sound = r.offset + note_room(r.length) <= len;
  return r;
}

// The inverse of note_ref: offset 20 is stored as 11. The offset must be even, as an odd one would
// lose its last byte in the division.
void set_descriptor(const ColumnLayout& c, uint8_t* row, size_t offset, size_t length) {
  wr16(row + c.offset, uint16_t(offset / 2 + 1));
  wr16(row + c.offset + 2, uint16_t(length));
}

// Stores a note text of c characters (already cut to fit) into NOTE column `col`, moving the
// later texts by the change of its room.
void put_note(const TableLayout& l, size_t col, uint8_t* row, size_t& len, const uint8_t* text,
              size_t c) {
  const ColumnLayout& cl = l.columns[col];
  const NoteRef old = note_ref(cl, row, len);
  const size_t old_room = note_room(old.length);
  const size_t room = note_room(c);
  const size_t tail = old.offset + old_room;
  // Leaves the row untouched when the descriptor is unsound or the result would pass 4096 bytes;
  // callers repair and cut beforehand.
  if (!old.sound || tail > len || len - old_room + room > size_t(kMaxRowLength)) return;
  std::memmove(row + old.offset + room, row + tail, len - tail);
  // Signed, because a text can shrink too. Going from 4 to 7 characters changes the room from 4 to
  // 8, so later places grow by 2.
  const int delta_words = (int(room) - int(old_room)) / 2;
  for (const ColumnLayout& other : l.columns) {
    if (other.type != 8 || &other == &cl) continue;
    const int place = rd16s(row + other.offset);
    if (size_t(place - 1) * 2 > old.offset) wr16(row + other.offset, uint16_t(place + delta_words));
  }
  std::memcpy(row + old.offset, text, c);
  // The padding is not counted in the descriptor, so it never reads back as text.
  std::memset(row + old.offset + c, ' ', room - c);
  set_descriptor(cl, row, old.offset, c);
  len = len - old_room + room;
}

}  // namespace

// Makes a row with every column null and returns its used length. A null NOTE still owns a 4-byte
// text, so with a fixed part of 20 bytes and two NOTE columns the result is 28.
size_t row_init(const TableLayout& l, uint8_t* row) {
  const size_t fixed = l.notes ? l.fixed_size : std::max<size_t>(l.fixed_size, l.row_length);
  std::memset(row, 0, fixed);
  size_t notes_end = l.fixed_size;
  for (const ColumnLayout& c : l.columns) {
    if (c.type != 8) {
      std::memcpy(row + c.offset, kMarker, 4);
      continue;
    }
    set_descriptor(c, row, notes_end, 4);
    std::memcpy(row + notes_end, kMarker, 4);
    notes_end += 4;
  }
  return l.notes ? notes_end : fixed;
}

// Returns the used length, which leaves out slack behind the last text. May write to the row,
// whose buffer needs room for the fixed part and the repaired texts.
size_t row_repair_notes(const TableLayout& l, uint8_t* row, size_t len) {
  if (!l.notes) return len;
  len = std::min<size_t>(len, kMaxRowLength);
  if (len < l.fixed_size) {
    // A NOTE descriptor zeroed here has place 0, is unsound, and so becomes null below.
    std::memset(row + len, 0, l.fixed_size - len);
    len = l.fixed_size;
  }
  // Sound: every text where the one before it ends, inside the row.
  size_t expected = l.fixed_size;
  bool sound = true;
  for (const ColumnLayout& c : l.columns) {
    if (c.type != 8) continue;
    const NoteRef r = note_ref(c, row, len);
    if (!r.sound || r.offset != expected) {
      sound = false;
      break;
    }
    expected += note_room(r.length);
  }
  if (sound) return expected;
  // Texts are gathered aside first: packing them directly in the row could overwrite one not yet
  // copied.
  uint8_t area[kMaxRowLength];
  size_t used = 0;
  for (const ColumnLayout& c : l.columns) {
    if (c.type != 8) continue;
    const NoteRef r = note_ref(c, row, len);
    const size_t room = note_room(r.length);
    const size_t at = l.fixed_size + used;
    // A text that starts inside the fixed part is refused, as it would overlap column values.
    if (r.sound && r.offset >= l.fixed_size && at + room <= kMaxRowLength) {
      std::memcpy(area + used, row + r.offset, room);
      set_descriptor(c, row, at, r.length);
      used += room;
    } else {
      std::memcpy(area + used, kMarker, 4);
      set_descriptor(c, row, at, 4);
      used += 4;
    }
  }
  std::memcpy(row + l.fixed_size, area, used);
  return l.fixed_size + used;
}

size_t row_used_length(const TableLayout& l, uint8_t* row, size_t len) {
  return l.notes ? row_repair_notes(l, row, len) : len;
}

// The spare bytes become part of the record's length, so rewrite_row can later keep a slightly
// longer row in its place. A row of 4090 bytes gets 6, one of 4096 none.
size_t row_with_slack(const TableLayout& l, uint8_t* row, size_t len) {
  if (!l.notes) return len;
  const size_t slack = std::min<size_t>(kNoteSlack, kMaxRowLength - std::min<size_t>(len, kMaxRowLength));
  std::memset(row + len, 0, slack);
  return len + slack;
}

void row_store_null(Engine& e, const TableLayout& l, size_t i, uint8_t* row, size_t& len) {
  (void)e;
  const ColumnLayout& c = l.columns[i];
  if (c.type == 8) {
    len = row_repair_notes(l, row, len);
    put_note(l, i, row, len, kMarker, 4);
    return;
  }
  // Clears the whole width so that no bytes of the old value remain behind the marker.
  std::memset(row + c.offset, 0, c.width);
  std::memcpy(row + c.offset, kMarker, 4);
}

// Text too long for a fixed column is cut silently, for a NOTE with a warning. `chars` must not
// point into this row, since put_note moves the later texts before it copies.
void row_store_chars(Engine& e, const TableLayout& l, size_t i, uint8_t* row, size_t& len,
                     std::string_view chars) {
  const ColumnLayout& c = l.columns[i];
  const auto* text = reinterpret_cast<const uint8_t*>(chars.data());
  if (c.type != 8) {
    const size_t n = std::min<size_t>(chars.size(), size_t(c.length));
    std::memcpy(row + c.offset, text, n);
    std::memset(row + c.offset + n, ' ', c.width - n);
    return;
  }
  len = row_repair_notes(l, row, len);
  const NoteRef old = note_ref(c, row, len);
  // The old text's room is freed by the store. With 4000 bytes used and an old room of 100, 196
  // are left; 197 characters would need 198 and are cut to 196.
  const size_t room_left = kMaxRowLength - (len - note_room(old.length));
  size_t n = chars.size();
  if (note_room(n) > room_left) {
    storage_warning(e, "-WARNING- Column " + catalog_name_text(reinterpret_cast<const uint8_t*>(c.name.data())) +
                           " will be truncated");
    n = room_left;
  }
  put_note(l, i, row, len, text, n);
}

// False means the value could not be converted and the column is unchanged; build_row then stores
// a null. Conversions go through `payload`, so a failed one never leaves half a value in the row.
bool row_store_value(Engine& e, const TableLayout& l, size_t i, uint8_t* row, size_t& len,
                     const uint8_t* value) {
  const ColumnLayout& c = l.columns[i];
  const int16_t from = value_type(value);
  if (!is_data_type(from)) return false;
  if (is_null(value)) {
    row_store_null(e, l, i, row, len);
    return true;
  }
  if (c.type == T_TEXT || c.type == T_NOTE) {
    if (is_text_type(from)) {
      row_store_chars(e, l, i, row, len, text_view(value));
    } else {
      const std::string text = value_to_text(e, value);
      row_store_chars(e, l, i, row, len, text);
    }
    return true;
  }
  const int16_t to = int16_t(c.type);
  uint8_t payload[8] = {};
  switch (assign_rule(from, to)) {
    case AssignRule::Copy:
      std::memcpy(payload, value, fixed_width(to));
      break;
    case AssignRule::Conv:
      if (!convert_numeric(e, value, to, payload)) return false;
      break;
    case AssignRule::Parse: {
      const std::string_view text = text_view(value);
      // Text that stands for null counts as stored, not as a failed parse.
      if (is_null_text(e, text)) {
        row_store_null(e, l, i, row, len);
        return true;
      }
      if (!read_as(e, text, to, payload).accepted()) return false;
      break;
    }
    default:
      return false;
  }
  std::memcpy(row + c.offset, payload, c.width);
  return true;
}

// The result points into `row` and is valid only as long as that buffer is unchanged. Columns or
// texts that reach past `len` read as null.
ColumnData row_column(const TableLayout& l, size_t i, const uint8_t* row, size_t len) {
  const ColumnLayout& c = l.columns[i];
  ColumnData d;
  if (c.type == 8) {
    const NoteRef r = note_ref(c, row, len);
    if (!r.sound || r.offset + r.length > len) {
      d.null = true;
      return d;
    }
    d.data = row + r.offset;
    d.size = r.length;
    // A text under 4 characters is never null, and its length is tested before the four bytes are
    // read.
    d.null = r.length >= 4 && rd32(d.data) == kNullMarker;
    return d;
  }
  if (c.offset + c.width > len) {
    d.null = true;
    return d;
  }
  d.data = row + c.offset;
  d.size = c.width;
  d.null = rd32(d.data) == kNullMarker;
  return d;
}

// Non-null values are made in the temp area, so a caller that loops over rows should mark and
// reset it as build_row does.
ValueRef row_value(Engine& e, const TableLayout& l, size_t i, const uint8_t* row, size_t len) {
  const ColumnLayout& c = l.columns[i];
  const ColumnData d = row_column(l, i, row, len);
  if (d.null || !d.data) return null_of(e, int16_t(c.type));
  switch (c.type) {
    case T_TEXT:
      // The width may exceed the declared length; bytes past that length are padding and stay out
      // of the value.
      return temp_new(e, T_TEXT, d.data, uint16_t(std::min<size_t>(d.size, size_t(c.length))));
    case T_NOTE:
      return temp_new(e, T_NOTE, d.data, uint16_t(d.size));
    default:
      return temp_new(e, int16_t(c.type), d.data, 0);
  }
}

}  // namespace zent
