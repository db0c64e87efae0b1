// What the view reading files share.
#pragma once
#include <cstddef>

#include "selection/views/view_read.h"
#include "storage/keys/key_value.h"

namespace zent {

// The value of a term's right-hand operand (IS NULL: null), evaluated on the combined row,
// converted into column i of layout l, and its key value. False, with nothing left pending,
// when it cannot be evaluated or converted, or when a key could miss rows the term accepts
// (a text with the SINGLE or MANY character, REAL or DOUBLE while TOLERANCE is not 0).
bool term_key_value(Engine& e, ViewRead& r, const EarlyTerm& t, const TableLayout& l, size_t i, KeyValue* out);

}  // namespace zent
