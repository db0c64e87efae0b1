// Machine memory from /proc/meminfo, with sysinfo(2) where that file is missing.
#include "platform/memory.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zent {

// Scans /proc/meminfo for the total and available figures, given in KiB, and asks sysinfo only for
// a figure that was not found.
std::optional<MemorySize> machine_memory() {
  MemorySize m;
  bool total = false, available = false;
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    uint64_t kib = 0;
    if (!(fields >> key >> kib)) continue;
    if (key == "MemTotal:") m.total_bytes = kib * 1024, total = true;
    if (key == "MemAvailable:") m.available_bytes = kib * 1024, available = true;
  }
  if (total && available) return m;
  struct sysinfo si;
  if (sysinfo(&si) != 0) return std::nullopt;
  const uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  if (!total) m.total_bytes = uint64_t(si.totalram) * unit;
  // sysinfo has no available figure, so free plus buffer memory stands in, scaled by the unit: 500
  // units of 4096 give 2048000 bytes.
  if (!available) m.available_bytes = (uint64_t(si.freeram) + si.bufferram) * unit;
  return m;
}

}  // namespace zent
