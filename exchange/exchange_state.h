// The state of the dump, restore and loading commands kept between instructions.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "exchange/load.h"

namespace zent {

struct Engine;

struct ExchangeState {
  // Free bytes of an output drive (0: the current one) for BACKUP's disk changes; unset: the
  // file system's own figure. Tests set it.
  std::function<std::optional<uint64_t>(Engine&, char drive)> free_space;
  // The load block open between its begin and its end.
  std::unique_ptr<LoadSession> block;
};

}  // namespace zent
