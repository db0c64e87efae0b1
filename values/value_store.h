// State of the value layer: temporary area, variable store, constants, settings.
#pragma once

namespace zent {

struct ValueStore {};

}  // namespace zent
