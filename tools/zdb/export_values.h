// The values of a row as other programs take them: integers, floating-point numbers, texts
// (UTF-8) and nulls. DATE and TIME become ISO texts, CURRENCY its exact decimal text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/catalog/table_info.h"

namespace zent::zdb {

struct Cell {
  enum Kind { Null, Integer, Real, Text } kind = Null;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // Text; for Integer and Real their shortest exact decimal form too
};

class CellReader {
 public:
  // `settings`: the database's 120-byte settings block (the currency's decimal places), or
  // null for the defaults.
  explicit CellReader(const uint8_t* settings);

  // Column i of a row (`len` bytes, judged sound for its layout). A value no date, time or
  // number can be (a damaged field) is a null, counted in damaged().
  Cell cell(const TableLayout& l, size_t i, const uint8_t* row, size_t len);
  int64_t damaged() const { return damaged_; }
  int currency_places() const { return places_; }

 private:
  Cell damaged_cell();
  int places_ = 2;
  int64_t damaged_ = 0;
};

// The SQL type of a column type: INTEGER, REAL, TEXT, DATE, TIME or CURRENCY TEXT (the last
// three hold texts; the currency's type has TEXT affinity so that SQLite keeps it exact).
const char* sql_type(int data_type);

// CP437 text as UTF-8; tab, line feed and carriage return stay control characters (a NOTE's
// line breaks), every other byte becomes its glyph.
std::string data_text_utf8(const uint8_t* bytes, size_t n);

}  // namespace zent::zdb
