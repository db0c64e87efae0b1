// Little-endian field access for on-disk and in-arena layouts. Never overlay structs.
#pragma once
#include <cstdint>
#include <cstring>

namespace zent {

// Reads and writes little-endian numbers one byte at a time, so integers depend on neither the
// host's byte order nor the alignment of p. Floating-point values pass their bits through an
// integer with memcpy, and a double is two 32-bit words, the low one first. Nothing is
// bounds-checked: p must cover the full width.
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t rd16s(const uint8_t* p) { return int16_t(rd16(p)); }
inline uint32_t rd32(const uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would
  // overflow.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t rd32s(const uint8_t* p) { return int32_t(rd32(p)); }
inline void wr16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void wr32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline float rdf32(const uint8_t* p) { float f; uint32_t u = rd32(p); std::memcpy(&f, &u, 4); return f; }
inline void wrf32(uint8_t* p, float f) { uint32_t u; std::memcpy(&u, &f, 4); wr32(p, u); }
inline double rdf64(const uint8_t* p) {
  uint64_t u = uint64_t(rd32(p)) | (uint64_t(rd32(p + 4)) << 32);
  double d; std::memcpy(&d, &u, 8); return d;
}
inline void wrf64(uint8_t* p, double d) {
  uint64_t u; std::memcpy(&u, &d, 8); wr32(p, uint32_t(u)); wr32(p + 4, uint32_t(u >> 32));
}

}  // namespace zent
