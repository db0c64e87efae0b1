// The maintenance commands beside SQLite: PACK against VACUUM, REDEFINE of a column's type
// against a copy made by CREATE TABLE ... AS SELECT with a CAST (and the index made again).
#pragma once
#include <cstdint>

#include "bench/storage/bench_side.h"

namespace bench {

class ZentSide;
class SqliteSide;

// Untimed: deletes the rows whose ID ends in digit k. The number deleted.
int64_t zent_delete_tenth(ZentSide& z, int k);
int64_t sqlite_delete_tenth(SqliteSide& s, int k);

// count: the live rows afterwards.
PhaseResult zent_pack(ZentSide& z);
PhaseResult sqlite_vacuum(SqliteSide& s);

// AMOUNT to DOUBLE (to_double) or back to REAL; count: the rows, sum: AMOUNT's integer parts.
PhaseResult zent_redefine_amount(ZentSide& z, bool to_double);
PhaseResult sqlite_cast_copy(SqliteSide& s, bool to_double);

}  // namespace bench
