// The 120-byte settings block of file 1: its fields judged and described.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zdb/report.h"

namespace zent::zdb {

// Damage: a field the engine cannot use (it takes the default instead). Notes: switches
// that are neither 0 nor 1 (read as on).
void check_settings(const uint8_t* block, Report& r);
// The settings as "NAME value" lines.
std::vector<std::string> describe_settings(const uint8_t* block);

}  // namespace zent::zdb
