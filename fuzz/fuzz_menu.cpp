// Fuzzes the menu readers and the pick list: the input is read as a menu block and as a menu
// text file, and each list is shown headless with keys taken from the input's first bytes.
// Every run ends with an answer in range or with the key script's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "screens/pick_list.h"

namespace {

void show(std::string_view keys, const zent::PickList& list, int start) {
  auto e = std::make_unique<zent::Engine>();
  e->console.script_keys = true;
  for (size_t i = 0; i + 1 < keys.size(); i += 2)
    e->console.script.keys.push_back({uint16_t(uint8_t(keys[i]) | uint8_t(keys[i + 1]) << 8)});
  try {
    const int answer = zent::pick_list(*e, list, start);
    if (answer < zent::kPickEmpty || answer > int(list.items.size())) __builtin_trap();
  } catch (const zent::ProgramEnd&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t key_bytes = std::min<size_t>(size_t(data[0]) * 2, size - 1);
  const std::string_view keys = all.substr(1, key_bytes), menu = all.substr(1 + key_bytes);
  const int start = int(int8_t(data[0])) % 30;
  show(keys, zent::read_menu_block(menu), start);
  show(keys, zent::read_menu_file(menu), start);
  return 0;
}
