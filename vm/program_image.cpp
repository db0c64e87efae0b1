/*
 * Holds program code in one zeroed, 16-byte aligned area and turns directory entries into
 * addresses within it, counted in segments of 16 bytes. For an image run from a file, blocks are
 * read in on demand at code_next; when one does not fit, loading starts again at code_base, and
 * callers whose code is overlaid are marked OVERWRITTEN. Returning to such a level reads its block
 * again and rebases the current address. Otherwise the blocks are addressed where they lie. The
 * area must be allocated before any block is loaded.
 */
#include "vm/program_image.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "core/errors.h"
#include "engine/engine.h"

namespace zent {

ProgramImage::~ProgramImage() {
  if (code_fd >= 0) ::close(code_fd);
}

bool allocate_code_area(Engine& e, uint32_t granted) {
  ProgramImage& im = e.image;
  const size_t total = size_t(granted) + 64;
  // The 16 spare bytes leave room to move the start up to a boundary: an address ending in 8 moves
  // by 8, an aligned one by 0.
  im.storage.reset(new (std::nothrow) uint8_t[total + 16]);
  if (!im.storage) return false;
  std::memset(im.storage.get(), 0, total + 16);
  auto addr = reinterpret_cast<uintptr_t>(im.storage.get());
  im.area = im.storage.get() + ((16 - addr % 16) % 16);
  im.area_bytes = uint32_t(total);
  im.code_base = 0;
  im.code_next = 0;
  im.code_limit = granted + 32;
  return true;
}

bool in_code_area(const Engine& e, const uint8_t* p) {
  return e.image.area && p >= e.image.area && p < e.image.area + e.image.area_bytes;
}

CodeAddr code_at(const Engine& e, uint32_t seg, uint16_t size, uint16_t pc) {
  return CodeAddr{e.image.area + size_t(seg) * 16, size, pc};
}

// Reads exactly `size` bytes; whatever the file no longer holds reads as zero bytes,
// so stale code can never run (a zero byte is the error instruction).
static void read_code(Engine& e, uint32_t offset, uint8_t* dst, uint16_t size) {
  size_t got = 0;
  // A read may return fewer bytes than asked, so it continues from `got`; end of file or an error
  // leaves the rest to the zero fill.
  while (got < size) {
    ssize_t n = ::pread(e.image.code_fd, dst + got, size - got, off_t(offset) + off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got < size) std::memset(dst + got, 0, size - got);
}

uint32_t load_block(Engine& e, uint32_t offset, uint16_t size, bool place) {
  ProgramImage& im = e.image;
  uint32_t target = im.code_base;
  if (place && (im.code_next - im.code_base) * 16 + size < im.code_limit) target = im.code_next;
  if (size_t(target) * 16 + size > im.area_bytes) target = im.code_base;  // never past the area
  im.code_next = target + size / 16;
  ++im.loads;
  read_code(e, offset, im.area + size_t(target) * 16, size);
  if (place) {
    const uint32_t lo = target * 16, hi = lo + size;
    // SHARED levels are passed over, as they run in the block of a level beneath them. Ranges
    // exclude their end, so a block at 80 to 160 is untouched by one loaded at 160.
    for (int level = e.vm.depth - 1; level >= 0; --level) {
      CallFrame& f = e.vm.frames[level];
      if (f.residency == OVERWRITTEN) break;
      if (f.residency == SHARED) continue;
      const uint32_t flo = f.blk_seg * 16, fhi = flo + f.blk_size;
      if (flo < hi && lo < fhi) f.residency = OVERWRITTEN;
    }
  }
  return target;
}

CodeAddr block_address(Engine& e, int entry, uint32_t* seg_out) {
  const BlockEntry& be = e.image.dir.entries[size_t(entry)];
  uint32_t seg;
  // The entry's address is a file offset in the first case and an offset into the area in the
  // second.
  if (e.image.from_file)
    seg = load_block(e, be.addr, be.size, true);
  else
    seg = e.image.code_base + be.addr / 16;
  if (seg_out) *seg_out = seg;
  return code_at(e, seg, be.size, 0);
}

void return_to_level(Engine& e, int level, CodeAddr& cur) {
  if (!e.image.from_file) return;
  ProgramImage& im = e.image;
  // Code that runs from outside the area keeps its own base.
  const bool rebase = in_code_area(e, cur.base);
  int k = level;
  while (k > 0 && e.vm.frames[k].residency == SHARED) --k;
  CallFrame& f = e.vm.frames[k];
  if (f.residency == OVERWRITTEN) {
    if (k == level) {
      f.blk_seg = load_block(e, f.blk_offset, f.blk_size, false);  // stays OVERWRITTEN
    } else {
      // Pointing code_next at the old segment makes load_block try the same place first; blk_seg
      // then takes whatever place was used.
      im.code_next = f.blk_seg;
      f.blk_seg = load_block(e, f.blk_offset, f.blk_size, true);
      f.residency = LOADED;
    }
  } else {
    // The block is intact, so the space after it is free for the next load.
    im.code_next = f.blk_seg + f.blk_size / 16;
  }
  if (rebase) cur.base = im.area + size_t(f.blk_seg) * 16;
}

bool read_block_bytes(Engine& e, int entry, std::string& out) {
  const BlockEntry& be = e.image.dir.entries[size_t(entry)];
  out.assign(be.size, '\0');
  if (!e.image.from_file) {
    if (size_t(be.addr) + be.size > e.image.area_bytes) return false;
    std::memcpy(out.data(), e.image.area + be.addr, be.size);
    return true;
  }
  read_code(e, be.addr, reinterpret_cast<uint8_t*>(out.data()), be.size);
  return true;
}

// A member of the module that the last lookup found (a screen named without its module).
int find_in_current_module(Engine& e, uint8_t type, const std::string& name) {
  BlockDir& dir = e.image.dir;
  int m = dir.last_found;
  while (m >= 0 && dir.entries[size_t(m)].type != BLK_MODULE) --m;
  if (m < 0) return -1;
  // A failed search must not lose the current module, so the position is put back for the next
  // lookup.
  const int keep = dir.last_found;
  const int found = find_block(dir, type, name, dir.entries[size_t(m)].name_str());
  if (found < 0) dir.last_found = keep;
  return found;
}

}  // namespace zent
