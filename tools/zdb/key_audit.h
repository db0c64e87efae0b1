// The keys of file 3: each tree verified (storage/keys/keys_check.h over the file's bytes), each
// held against the live rows of its table, and the blocks of all keys against each other
// and the key end.
#pragma once
#include <cstdint>
#include <vector>

#include "storage/keys/keys_check.h"
#include "tools/zdb/catalog_reader.h"
#include "tools/zdb/database_files.h"
#include "tools/zdb/display.h"
#include "tools/zdb/report.h"
#include "tools/zdb/row_chains.h"

namespace zent::zdb {

// One key tree read from the file's bytes. Blocks inside the key end but beyond the end of
// the file read as zeros and are listed in `missing`.
struct KeyRead {
  KeyCheckReport check;
  std::vector<int32_t> missing;
  bool failed = false;  // the walk stopped on an impossible structure (in check.damage)
};
KeyRead read_key(const DatabaseFiles& files, const Catalog& c, int type, int32_t root);

struct KeySummary {
  int keys = 0;
  int64_t entries = 0;
  int64_t blocks_used = 0;
};

// `chains[t]` is the walk of table t (empty for views). Damage and notes go to `r`.
void audit_keys(const DatabaseFiles& files, const Catalog& c, const std::vector<TableChain>& chains,
                ValueDisplay& display, Report& r, KeySummary& summary);

}  // namespace zent::zdb
