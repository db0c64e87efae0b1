// The store's capacities as the block directory header gives them.
#pragma once
#include "values/value_store.h"

namespace zent {

struct DirHeader;

StoreSizes store_sizes(const DirHeader& h);

}  // namespace zent
