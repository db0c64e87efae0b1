// State of the value layer: temporary area, variable store, constants, settings.
// Every arena is allocated once by values_init and never moves afterwards, so value
// references into it stay valid (moving the store moves only the owning pointers).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "values/settings.h"
#include "values/value.h"

namespace zent {

// Capacities taken from the block directory header.
struct StoreSizes {
  uint16_t max_num_vars = 128;
  uint16_t max_text_vars = 350;
  uint16_t text_heap_size = 3000;
  uint16_t temp_area_size = 4000;
  bool copy_text = true;  // TEXT/NOTE read from a variable is copied into the temporary area
};

// The local date and time as the clock gives them.
struct LocalTime {
  int year = 1980, month = 1, day = 1;  // AD
  int hour = 0, minute = 0, second = 0;
};
using ClockFn = std::function<LocalTime()>;

constexpr int kMaxTemps = 127;   // live temporaries, slots 1..127
constexpr int kHashBuckets = 32;
constexpr size_t kVarNameField = 10;  // 8 significant characters and a terminator
constexpr size_t kVarNameChars = 8;
constexpr size_t kNumSlotSize = 10;   // type word and 8 payload bytes

// One variable: its name, where its value lies, and its place in the hash chain.
struct VarEntry {
  std::array<char, kVarNameField> name{};
  uint64_t folded = 0;     // the name upper-cased, one byte per character: compared as a word
  ValueRef ref = nullptr;  // payload in a numeric slot or in the text heap
  int16_t slot = -1;       // numeric slot index, or text block descriptor index
  int16_t next = -1;       // next entry in the bucket, or next free entry
  bool used = false;
};

// One block of the text heap; the blocks form one list in heap-address order.
struct TextBlock {
  uint32_t offset = 0;
  uint32_t size = 0;
  int16_t owner = -1;  // entry index, -1 = free
  int16_t next = -1;   // next block in address order, or next free descriptor
  int16_t prev = -1;
};

struct ValueStore {
  ValueStore();
  ValueStore(const ValueStore&) = delete;
  ValueStore& operator=(const ValueStore&) = delete;
  ValueStore(ValueStore&&) = default;
  ValueStore& operator=(ValueStore&&) = default;

  StoreSizes sizes;
  bool copy_text = true;

  // Temporary value area.
  std::vector<uint8_t> temp;               // temp_area_size bytes
  uint32_t temp_top = 0;                   // next free byte (always even)
  int16_t temp_count = 0;                  // live temporaries
  std::array<ValueRef, kMaxTemps + 1> temp_slots{};  // slots 1..127 used

  // Variable store.
  std::vector<VarEntry> entries;           // max_num_vars + max_text_vars
  std::array<int16_t, kHashBuckets> buckets{};
  std::vector<uint8_t> slots;              // max_num_vars x 10 bytes
  std::vector<uint8_t> heap;               // text_heap_size + 4 bytes
  std::vector<TextBlock> blocks;           // 2 x max_text_vars + 2 descriptors
  int text_vars = 0;                       // text variables in use
  int16_t free_entry = -1;
  int16_t free_slot = -1;
  int16_t free_block = -1;
  int16_t first_block = -1;
  int16_t last_block = -1;
  // Moves whenever what a name finds may change (an entry made, removed or declared, the
  // store cleared, the error variable bound or unbound, the text heap compacted): callers
  // that remember the entry a name found ask again once it moved.
  uint32_t shape = 0;

  // The error variable: a name whose value is last_error.
  bool error_bound = false;
  std::array<char, kVarNameField> error_name{};

  // Constants: typed nulls (index = type 1..8), zeros (INTEGER, REAL, CURRENCY, DOUBLE;
  // nullptr for other types), the generic null, TRUE and FALSE, #PI, #QXCODE.
  std::vector<uint8_t> constants;
  std::array<ValueRef, 9> nulls{};
  std::array<ValueRef, 9> zeros{};
  ValueRef generic_null = nullptr;
  ValueRef true_value = nullptr;
  ValueRef false_value = nullptr;
  ValueRef pi = nullptr;
  ValueRef qxcode = nullptr;
  // Values that system names and the error variable are read into at each reference.
  ValueRef date_now = nullptr;
  ValueRef time_now = nullptr;
  ValueRef error_value = nullptr;
  // INTEGER constants 0..255 (the one-byte integer literal of the code).
  std::vector<uint8_t> small_integers;

  // The clock behind #DATE and #TIME when a test fixes it; empty: the Os clock.
  ClockFn clock;

  // Settings kept with the value layer.
  std::string null_text = "-0-";  // at most 4 characters
  bool null_as_zero = false;
  int currency_places = 2;        // 0..23
  float tolerance = 0.0f;
  bool tolerance_zero = true;     // set while tolerance is exactly 0

  // Display and input formats, separator characters (values/settings.h).
  FormatSettings fmt;
  // Switches that other subsystems read, the current password, the lock wait.
  Settings settings;
  // The year of a date typed without one: taken from the clock at its first use.
  int current_year = 0;
};

struct Engine;

// Allocates the temporary area and the variable store and empties the store.
// False when an allocation fails or a size cannot be indexed (the caller then
// says "Not enough memory!").
bool values_init(Engine& e, const StoreSizes& sizes);

// SET TOLERANCE: the value and its zero flag together.
void set_tolerance(Engine& e, float tolerance);
// SET NULL: at most 4 characters are kept.
void set_null_text(Engine& e, std::string_view text);

}  // namespace zent
