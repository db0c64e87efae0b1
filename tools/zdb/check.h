// zdb check: every structure of the three files verified.
#pragma once
#include <cstdint>

#include "tools/zdb/database_files.h"
#include "tools/zdb/report.h"

namespace zent::zdb {

struct CheckSummary {
  int tables = 0, views = 0;
  int64_t live_rows = 0, deleted_rows = 0, moved_rows = 0;
  int keys = 0;
  int64_t key_entries = 0;
  int64_t unreachable_row_bytes = 0;
  int64_t unused_key_blocks = 0;
};

CheckSummary check_database(const DatabaseFiles& files, Report& r);

}  // namespace zent::zdb
