// Fuzzes the key layer on arbitrary key files: the checker, opening, lookups, changes and
// range scans either work or report damage, never crash, hang or read outside the file. A
// key the checker finds sound stays sound through any changes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/bytes.h"
#include "storage/keys/keys_check.h"
#include "storage/keys/keys_device.h"
#include "storage/keys/keys_scan.h"
#include "storage/keys/keys_tree.h"

namespace {

constexpr int kTypes[] = {1, 2, 3, 4, 5, 6, 7};

struct Input {
  const uint8_t* p;
  size_t n;
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && n > 0; ++i, ++p, --n) v |= uint32_t(*p) << (8 * i);
    return v;
  }
};

void scan_all(zent::KeyDevice& d, int type, int32_t root, Input& in) {
  zent::KeyScan s(d, type);
  const uint32_t mode = in.take(1);
  const zent::KeyValue lo = (mode & 1) ? in.take(4) : zent::kKeySentinel;
  const zent::KeyValue hi = (mode & 2) ? in.take(4) : zent::kKeySentinel;
  s.open(root, mode & 4, lo, hi, mode & 8, mode & 16);
  int32_t pos;
  for (int i = 0; i < 100000 && s.next(&pos) == 1; ++i) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Header: type, root block, number of file blocks; then the file, then operations.
  if (size < 4) return 0;
  Input in{data, size};
  const int type = kTypes[in.take(1) % 7];
  const int32_t root = int32_t(in.take(1) % 16) + 1;
  const size_t blocks = in.take(1) % 24 + 1;
  zent::MemoryKeyDevice d;
  d.bytes.assign(blocks * 512, 0);
  for (size_t i = 0; i < d.bytes.size() && in.n > 0; ++i) d.bytes[i] = uint8_t(in.take(1));
  d.key_end = uint32_t(blocks * 512);

  const zent::KeyCheckReport before = zent::check_key(d, type, root);
  const bool sound = before.sound() && before.stale_entries == 0 && before.lagging_links == 0;
  try {
    zent::KeyTree t(d, type, zent::KeyUse::Minimal, true);
    if (t.open(root) != 0) return 0;
    int32_t next_pos = 1;
    while (in.n > 0) {
      const uint32_t op = in.take(1);
      const zent::KeyValue k = in.take(1) % 4 == 0 ? in.take(4) : zent::KeyValue(in.take(1));
      switch (op % 5) {
        case 0:
          t.find(k);
          break;
        case 1:
          t.insert(k, next_pos++);
          break;
        case 2:
          t.remove(k, int32_t(in.take(2)));
          break;
        case 3:
          t.replace(k, int32_t(in.take(2)), zent::KeyValue(in.take(1)), next_pos++);
          break;
        default:
          t.flush();
          scan_all(d, type, t.root(), in);
          break;
      }
    }
    t.flush();
    if (sound && !zent::check_key(d, type, t.root()).sound()) __builtin_trap();
  } catch (const zent::KeyDamaged&) {
    if (sound) __builtin_trap();  // the checker passed a key the tree cannot use
  } catch (const zent::KeyAssertion&) {
  }
  return 0;
}
