// What the selection layer keeps in the engine: the temporary-name template, the three row
// pointers, the sort's memory budget for merging, and the path the last selection took.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zent {

struct RowPointer;
struct ViewCache;

// How a selection produces its rows (reported for tests through SelectState::last_path).
enum class SelectPath : uint8_t { None, Empty, LastRow, KeyWalk, KeyGather, Sort, ChainWalk, View };

struct SelectState {
  std::array<char, 13> temp_template{'_', 'Q', '!', 'A', 'A', 'A', 'A', 'A', '.', '$', '$', '$', 0};
  int temp_counter = 0;
  // #1-#3; shared_ptr so that the engine need not see the type.
  std::array<std::shared_ptr<RowPointer>, 3> pointers;
  // Sorted runs are merged in memory up to this many bytes, beyond it through two files.
  size_t merge_memory = size_t(64) << 20;
  // Copies of the rows a list selection gathered, read back from memory instead of the file
  // while no row has changed since (single-user mode only), up to this many bytes.
  size_t row_cache_memory = size_t(256) << 20;
  // Memory that the sub-selects of one condition may hold before the selection fails.
  size_t in_list_memory = size_t(64) << 20;
  SelectPath last_path = SelectPath::None;
  // What view reads keep from one read to the next (selection/views/view_read.h).
  std::shared_ptr<ViewCache> view_cache;
};

}  // namespace zent
