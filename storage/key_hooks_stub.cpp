// Do-nothing key maintenance until the keys layer implements storage/key_hooks.h. The keys
// layer deletes this file when it lands.
#include "storage/key_hooks.h"

namespace zent {

void keys_on_append(Engine&, const TableInfo&, int32_t, const uint8_t*, size_t) {}

void keys_on_delete(Engine&, const TableInfo&, int32_t, const uint8_t*, size_t, bool) {}

void keys_on_rewrite(Engine&, const TableInfo&, int32_t, const uint8_t*, size_t, int32_t,
                     const uint8_t*, size_t) {}

bool keys_create_empty(Engine&, int, int) { return true; }

}  // namespace zent
