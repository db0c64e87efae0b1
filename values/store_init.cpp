/*
 * Copies the store's capacities out of a block directory header, turning the copy_text field into
 * a bool.
 */
#include "values/store_init.h"

#include "program/block_dir.h"

namespace zent {

StoreSizes store_sizes(const DirHeader& h) {
  StoreSizes s;
  s.max_num_vars = h.max_num_vars;
  s.max_text_vars = h.max_text_vars;
  s.text_heap_size = h.text_heap_size;
  s.temp_area_size = h.temp_area_size;
  s.copy_text = h.copy_text != 0;
  return s;
}

}  // namespace zent
