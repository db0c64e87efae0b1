// Helpers shared by the row primitives.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zent {

struct Engine;

// The bytes [pos + off, pos + off + n) when they lie in a record still held in an append
// buffer; nullptr otherwise.
uint8_t* buffered_bytes(Engine& e, int32_t pos, uint32_t off, size_t n);
// Writes bytes of a record: into its append buffer when it is still there, else to file 2.
void write_record_bytes(Engine& e, int32_t pos, uint32_t off, const void* data, size_t n);
// Reads bytes of a record: from its append buffer when it is still there, else from file 2
// (exactly n bytes).
void read_record_bytes(Engine& e, int32_t pos, uint32_t off, void* out, size_t n);

}  // namespace zent
