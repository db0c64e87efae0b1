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

// Timed, keys held on zent's side (as a command that changes many rows holds them), one
// transaction on SQLite's: the rows whose ID ends in digit k found by a scan and deleted, or
// their ID raised by `add` (a multiple of 10, so the digit stays) and the rows rewritten.
// count: the rows deleted or rewritten, sum: the table's rows afterwards.
PhaseResult zent_delete_digit(ZentSide& z, int k);
PhaseResult sqlite_delete_digit(SqliteSide& s, int k);
PhaseResult zent_raise_ids(ZentSide& z, int k, int32_t add);
PhaseResult sqlite_raise_ids(SqliteSide& s, int k, int32_t add);

// count: the live rows afterwards.
PhaseResult zent_pack(ZentSide& z);
PhaseResult sqlite_vacuum(SqliteSide& s);

// AMOUNT to DOUBLE (to_double) or back to REAL; count: the rows, sum: AMOUNT's integer parts.
PhaseResult zent_redefine_amount(ZentSide& z, bool to_double);
PhaseResult sqlite_cast_copy(SqliteSide& s, bool to_double);

}  // namespace bench
