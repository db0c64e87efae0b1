// The machine's memory, as the disk-and-memory listing shows it.
#pragma once
#include <cstdint>
#include <optional>

namespace zent {

struct MemorySize {
  uint64_t total_bytes = 0;
  uint64_t available_bytes = 0;  // what programs can still get without swapping
};

// Total and available memory of the machine; nothing when the system will not say.
std::optional<MemorySize> machine_memory();

}  // namespace zent
