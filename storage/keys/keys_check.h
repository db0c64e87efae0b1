// Verifies one key tree in the file: levels, order, last entries and sentinels, child links,
// entry forms, duplicate chains and the duplicate cursor. Reads only blocks whose numbers
// lie inside the key end, so it reports damage rather than failing on it (a read the device
// cannot serve still goes to the device).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "storage/keys/key_value.h"
#include "storage/keys/keys_device.h"

namespace zent {

struct KeyCheckReport {
  std::vector<std::string> damage;  // empty: the key is sound
  int inner_levels = 0;
  int64_t nodes = 0;
  int64_t entries = 0;        // live, deleted and chained entries (sentinels not counted)
  int64_t dup_records = 0;    // records reached through chains
  int64_t stale_entries = 0;  // left below a node's lower bound by an interrupted split
  int64_t lagging_links = 0;  // entries whose last link names an earlier record of the chain
  // Every (key value, row position) the key holds, in key order, chain order within a value.
  std::vector<std::pair<KeyValue, int32_t>> rows;
  // Blocks the key uses (nodes and duplicate blocks reached), ascending.
  std::vector<int32_t> blocks;

  bool sound() const { return damage.empty(); }
};

KeyCheckReport check_key(KeyDevice& dev, int type, int32_t root);

}  // namespace zent
