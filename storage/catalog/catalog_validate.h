// The checks a catalog read from file 1 must pass before anything relies on it. A catalog
// that fails them is refused (error 7): later code then never reads outside a directory, a
// row or a file.
#pragma once
#include <cstdint>

namespace zent {

// The header (56 bytes): table count 0..80, column count 0..800, table directory position
// 1218, data end >= 0, key end >= 0 and a multiple of 512.
bool header_sound(const uint8_t* header);

// The directories of a sound header: every table's columns inside the column directory;
// row sizes in range; every column of a known type (TEXT 1..1500 characters), its bytes
// inside the table's fixed part (2 x row size; at most 4096 with NOTE columns, which only
// tables with a row size above 2048 have) and shared with no other column, its key root
// inside key end; first and last row
// both 0, or 0 < first <= last with the last record's header inside data end and inside
// the rows file (`rows_file_size` bytes).
bool directories_sound(const uint8_t* header, const uint8_t* tables, const uint8_t* columns,
                       uint32_t rows_file_size);

}  // namespace zent
