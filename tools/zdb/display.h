// Column values as text in the engine's display formats, with the settings of the
// database (its date and time pictures, currency layout, null text).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "storage/catalog/table_info.h"
#include "storage/keys/key_value.h"

namespace zent {
struct Engine;
}

namespace zent::zdb {

class ValueDisplay {
 public:
  // `settings`: the database's 120-byte settings block, or null for the defaults.
  explicit ValueDisplay(const uint8_t* settings);
  ~ValueDisplay();
  ValueDisplay(const ValueDisplay&) = delete;
  ValueDisplay& operator=(const ValueDisplay&) = delete;

  // Column c of a row (`len` bytes, judged sound for its layout), printable: TEXT without
  // its trailing blanks, a NOTE's text, the null text for a null of any type.
  std::string column(const TableLayout& l, const ColumnLayout& c, const uint8_t* row, size_t len);
  // The 4 bytes of a key value in hex, byte 0 first.
  static std::string key_hex(KeyValue kv);

 private:
  std::string format(int type, const uint8_t* payload, size_t size);
  std::unique_ptr<Engine> e_;
};

}  // namespace zent::zdb
