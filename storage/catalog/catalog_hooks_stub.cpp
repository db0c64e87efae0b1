// Stand-ins of the layers the catalog calls that are not carried yet.
#include "storage/catalog/catalog_hooks.h"

namespace zent {

// Stand-in of the password layer's scrambling: blank-filled to 8 characters and shifted as
// stored passwords are, without the key table.
void password_stored_form(std::string_view password, uint8_t out[8]) {
  for (size_t i = 0; i < 8; ++i) {
    const uint8_t c = i < password.size() ? uint8_t(password[i]) : uint8_t(' ');
    out[i] = (c < 64 || c >= 96) ? uint8_t(c - 32) : uint8_t(c + 32);
  }
}

}  // namespace zent
