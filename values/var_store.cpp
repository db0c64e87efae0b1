// Entries, hash chains, numeric slots and the life of a variable's storage.
#include <new>

#include "core/ascii.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "values/text_heap.h"
#include "values/var_internal.h"
#include "values/variables.h"

namespace zent {

namespace {


// ---- numeric slots: 10 bytes each, free ones chained through their first word ----

uint8_t* slot_at(ValueStore& s, int16_t i) { return s.slots.data() + size_t(i) * kNumSlotSize; }

// A free slot keeps the index of the next free one where a used slot has its type word; FFFFh
// there reads back as -1 and ends the chain.
int16_t take_slot(Engine& e) {
  ValueStore& s = e.values;
  const int16_t i = s.free_slot;
  if (i < 0) fatal_error(e, kFatalNoVariableRoom);
  s.free_slot = rd16s(slot_at(s, i));
  return i;
}

// Overwrites the slot's type word, so a caller must ask entry_is_text before giving the slot back.
void give_slot(ValueStore& s, int16_t i) {
  wr16(slot_at(s, i), uint16_t(s.free_slot));
  s.free_slot = i;
}

void write_slot(ValueStore& s, int16_t i, int16_t type, const uint8_t* payload8) {
  uint8_t* p = slot_at(s, i);
  wr16(p, uint16_t(type));
  // Eight bytes are copied whatever the type, so a 4-byte INTEGER must also come in a buffer of 8
  // readable bytes.
  std::memcpy(p + 2, payload8, 8);
}

// Writes a text block: type word, length word, characters, pad.
void write_block(ValueStore& s, int16_t d, int16_t type, const std::string& chars) {
  // The layout must match text_block_bytes: "abc" takes 2 + 2 + 3 characters + 1 pad = 8 bytes.
  uint8_t* p = s.heap.data() + s.blocks[size_t(d)].offset;
  wr16(p, uint16_t(type));
  wr16(p + 2, uint16_t(chars.size()));
  std::memcpy(p + 4, chars.data(), chars.size());
  if (chars.size() & 1) p[4 + chars.size()] = 0;
}

// The result holds until the next compaction, which may change the block's offset.
ValueRef block_ref(ValueStore& s, int16_t d) { return s.heap.data() + s.blocks[size_t(d)].offset + 2; }

// The count of text variables is limited apart from the heap's bytes, so a new text can be refused
// while the heap still has room. The length must also fit the 16-bit length word.
void check_text_room(Engine& e, const std::string& chars) {
  if (e.values.text_vars >= e.values.sizes.max_text_vars) fatal_error(e, kFatalNoVariableRoom);
  if (chars.size() > 0xFFFF) fatal_error(e, kFatalNoVariableRoom);
}

// Takes the head of the free-entry list and links it at the end of its bucket chain.
int16_t link_new_entry(ValueStore& s, int16_t i, const VarName& n) {
  VarEntry& v = s.entries[size_t(i)];
  s.shape += 1;
  // Entry i must be the head of the free list, and its next is read here before it is cleared for
  // the bucket chain.
  s.free_entry = v.next;
  v.name = n.bytes;
  v.folded = n.folded;
  v.used = true;
  v.next = -1;
  const uint8_t b = n.hash;
  if (s.buckets[b] < 0) {
    s.buckets[b] = i;
  } else {
    int16_t j = s.buckets[b];
    while (s.entries[size_t(j)].next >= 0) j = s.entries[size_t(j)].next;
    s.entries[size_t(j)].next = i;
  }
  return i;
}

}  // namespace

// ---- names ---------------------------------------------------------------------

VarName make_var_name(std::string_view name) {
  // The first character goes into the lowest byte of the folded word: "ab" folds to 4241h, and its
  // bucket is (65 + 66) % 32 = 3. The bytes keep the case as typed.
  VarName n;
  for (char c : name) {
    if (c == '\0' || n.len == kVarNameChars) break;
    n.folded |= uint64_t(ascii_upper(uint8_t(c))) << (8 * n.len);
    n.bytes[n.len++] = c;
  }
  n.hash = folded_hash(n.folded);
  return n;
}

bool names_equal(const std::array<char, kVarNameField>& stored, const VarName& n) {
  for (size_t i = 0; i < n.len; ++i)
    if (ascii_upper(stored[i]) != ascii_upper(n.bytes[i])) return false;
  // Without this test a stored "ABC" would match the shorter name "AB". The index is at most 8,
  // inside the 10-byte field.
  return stored[n.len] == '\0';
}

uint8_t folded_hash(uint64_t folded) {
  uint8_t sum = 0;
  // The sum may wrap at 256 without changing the bucket, as 256 is a multiple of the 32 buckets.
  for (; folded != 0; folded >>= 8) sum = uint8_t(sum + uint8_t(folded));
  return uint8_t(sum % kHashBuckets);
}

bool is_null_name(const VarName& n) { return n.len == 0 || uint8_t(n.bytes[0]) == 0xFF; }

bool is_system_name(const VarName& n) {
  if (n.len < 2 || n.bytes[0] != '#') return false;
  std::string rest;
  for (size_t i = 1; i < n.len; ++i) rest += ascii_upper(n.bytes[i]);
  return rest == "DATE" || rest == "TIME" || rest == "PI" || rest == "QXCODE";
}

bool is_error_name(const ValueStore& s, const VarName& n) {
  return s.error_bound && names_equal(s.error_name, n);
}

// ---- entries ---------------------------------------------------------------------

int16_t find_entry(const ValueStore& s, const VarName& n) {
  if (n.len == 0) return -1;
  // A folded name has no zero character, so equal words are equal names of equal length.
  for (int16_t i = s.buckets[n.hash]; i >= 0; i = s.entries[size_t(i)].next)
    if (s.entries[size_t(i)].folded == n.folded) return i;
  return -1;
}

int16_t resolve_entry(Engine& e, VarName& n) {
  const int16_t i = find_entry(e.values, n);
  if (i >= 0) return i;
  if (n.len == 2 && n.bytes[0] == '%' && n.bytes[1] >= '0' && n.bytes[1] <= '9') {
    // At param_level 3 the name "%1" becomes "%1-3". The caller's n stays rewritten even when this
    // second search finds nothing.
    n = make_var_name("%" + std::string(1, n.bytes[1]) + "-" + std::to_string(e.vm.param_level));
    return find_entry(e.values, n);
  }
  return -1;
}

int16_t new_text_variable(Engine& e, const VarName& n, int16_t type, const std::string& chars) {
  ValueStore& s = e.values;
  // The entry is only looked at here and leaves the free list in link_new_entry, after heap_alloc
  // has succeeded. Running out of heap therefore leaves the entry lists as they were.
  const int16_t i = s.free_entry;
  if (i < 0) fatal_error(e, kFatalNoVariableRoom);
  check_text_room(e, chars);
  const int16_t d = heap_alloc(e, text_block_bytes(uint32_t(chars.size())), i);
  write_block(s, d, type, chars);
  link_new_entry(s, i, n);
  VarEntry& v = s.entries[size_t(i)];
  v.slot = d;
  v.ref = block_ref(s, d);
  s.text_vars += 1;
  return i;
}

int16_t new_fixed_variable(Engine& e, const VarName& n, int16_t type, const uint8_t* payload8) {
  ValueStore& s = e.values;
  const int16_t i = s.free_entry;
  if (i < 0) fatal_error(e, kFatalNoVariableRoom);
  // The free entry is checked before a slot is taken, so a full entry table does not use up a
  // slot.
  const int16_t slot = take_slot(e);
  write_slot(s, slot, type, payload8);
  link_new_entry(s, i, n);
  VarEntry& v = s.entries[size_t(i)];
  v.slot = slot;
  v.ref = slot_at(s, slot) + 2;
  return i;
}

void store_text(Engine& e, int16_t i, int16_t type, const std::string& chars) {
  ValueStore& s = e.values;
  // Asked before anything changes, since v.ref is replaced below. A text replacing a text does not
  // raise the count, so the limit on text variables is tested only when the type class changes.
  const bool was_text = entry_is_text(s.entries[size_t(i)]);
  if (!was_text) check_text_room(e, chars);
  else if (chars.size() > 0xFFFF) fatal_error(e, kFatalNoVariableRoom);
  // The new block first: a failure leaves the variable as it was. A compaction here
  // moves the old block and updates this entry's reference.
  const int16_t d = heap_alloc(e, text_block_bytes(uint32_t(chars.size())), i);
  write_block(s, d, type, chars);
  VarEntry& v = s.entries[size_t(i)];
  // Compaction changes a used block's offset but not its descriptor index, so v.slot still names
  // the old block. Freeing it merges free space and leaves the new block d where it is.
  if (was_text) heap_free(e, v.slot);
  else if (v.ref) give_slot(s, v.slot);
  if (!was_text) s.text_vars += 1;
  v.slot = d;
  v.ref = block_ref(s, d);
}

void store_fixed(Engine& e, int16_t i, int16_t type, const uint8_t* payload8) {
  ValueStore& s = e.values;
  VarEntry& v = s.entries[size_t(i)];
  // A fixed value over a fixed value is written in place, so the entry keeps its slot and its
  // reference stays valid.
  if (v.ref && !entry_is_text(v)) {
    write_slot(s, v.slot, type, payload8);
    return;
  }
  // The slot is taken before the text is freed, so running out of slots leaves the old text in
  // place.
  const int16_t slot = take_slot(e);
  write_slot(s, slot, type, payload8);
  if (v.ref) {
    heap_free(e, v.slot);
    s.text_vars -= 1;
  }
  v.slot = slot;
  v.ref = slot_at(s, slot) + 2;
}

void remove_entry(Engine& e, int16_t i) {
  ValueStore& s = e.values;
  s.shape += 1;
  VarEntry& v = s.entries[size_t(i)];
  // The bucket comes from the folded name, so it must be worked out before the entry is cleared
  // below.
  const uint8_t b = folded_hash(v.folded);
  if (s.buckets[b] == i) {
    s.buckets[b] = v.next;
  } else {
    // The chain is linked one way, so the entry before i has to be found by walking from the
    // bucket's head.
    int16_t j = s.buckets[b];
    while (j >= 0 && s.entries[size_t(j)].next != i) j = s.entries[size_t(j)].next;
    if (j >= 0) s.entries[size_t(j)].next = v.next;
  }
  if (v.ref) {
    // The type word is read through v.ref, so storage must be released before the entry is reset.
    if (entry_is_text(v)) {
      heap_free(e, v.slot);
      s.text_vars -= 1;
    } else {
      give_slot(s, v.slot);
    }
  }
  v = VarEntry{};
  // After the reset, next serves the free list again, and this entry is the first to be reused.
  v.next = s.free_entry;
  s.free_entry = i;
}

// ---- the store as a whole --------------------------------------------------------

bool values_init(Engine& e, const StoreSizes& sizes) {
  ValueStore& s = e.values;
  const size_t entries = size_t(sizes.max_num_vars) + sizes.max_text_vars;
  // With no two free blocks adjacent, 350 texts have at most 351 free blocks around them, 701 in
  // all, and the table has 702 descriptors.
  const size_t descriptors = 2 * size_t(sizes.max_text_vars) + 2;
  if (entries > 0x7FFF || descriptors > 0x7FFF) return false;  // indices are 16-bit
  try {
    s.temp.assign(sizes.temp_area_size, 0);
    s.entries.assign(entries, VarEntry{});
    s.slots.assign(size_t(sizes.max_num_vars) * kNumSlotSize, 0);
    s.heap.assign(size_t(sizes.text_heap_size) + 4, 0);
    s.blocks.assign(descriptors, TextBlock{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  s.sizes = sizes;
  s.copy_text = sizes.copy_text;
  s.temp_top = 0;
  s.temp_count = 0;
  // Must follow the assignments above, because the free lists are built from the sizes of the
  // arenas.
  var_clear_all(e);
  return true;
}

void var_clear_all(Engine& e) {
  ValueStore& s = e.values;
  s.shape += 1;
  // The lists are rebuilt from nothing instead of removing variables one by one, so references to
  // earlier values no longer belong to any variable.
  s.buckets.fill(-1);
  const size_t n = s.entries.size();
  for (size_t i = 0; i < n; ++i) {
    s.entries[i] = VarEntry{};
    s.entries[i].next = i + 1 < n ? int16_t(i + 1) : int16_t(-1);
  }
  s.free_entry = n ? 0 : -1;
  const size_t slots = s.slots.size() / kNumSlotSize;
  // Each slot's first word gets the index of the next slot, in the form take_slot reads; the
  // payload bytes are left as they are.
  for (size_t i = 0; i < slots; ++i)
    wr16(s.slots.data() + i * kNumSlotSize, i + 1 < slots ? uint16_t(i + 1) : uint16_t(0xFFFF));
  s.free_slot = slots ? 0 : -1;
  // heap_reset does not touch the entries, whose references into the heap were already dropped by
  // the loop above.
  heap_reset(e);
  s.text_vars = 0;
  s.error_bound = false;
  s.error_name = {};
}

void var_clear(Engine& e, std::string_view name) {
  VarName n = make_var_name(name);
  if (is_error_name(e.values, n)) {
    e.values.error_bound = false;
    e.values.error_name = {};
    return;
  }
  // Clearing "%1" removes a variable of exactly that name if there is one, else the parameter of
  // the current level.
  const int16_t i = resolve_entry(e, n);
  if (i >= 0) remove_entry(e, i);
}

// The order is that of the entry table, not of names or creation. The references point into the
// store itself, so removing a variable or compacting the heap can make them stale.
std::vector<std::pair<std::string, ValueRef>> list_variables(const Engine& e) {
  std::vector<std::pair<std::string, ValueRef>> out;
  for (const VarEntry& v : e.values.entries)
    if (v.used) out.emplace_back(std::string(v.name.data()), v.ref);
  return out;
}

void set_tolerance(Engine& e, float tolerance) {
  e.values.tolerance = tolerance;
  // The comparison also holds for negative zero, so both zeros set the flag.
  e.values.tolerance_zero = tolerance == 0.0f;
}

void set_null_text(Engine& e, std::string_view text) {
  e.values.null_text = std::string(text.substr(0, 4));
}

}  // namespace zent
