/*
 * Turns the stored bytes of a row into typed cells that also carry a text form. A CellReader is
 * made once with the currency's decimal places; each call of cell then checks that the column lies
 * inside the row, lets the row layer find null and the bytes, and decodes them by type. Whatever
 * cannot be decoded comes back as null and raises the reader's damage count, so the caller can go
 * on with the row.
 */
#include "tools/zdb/export_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/cp437.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "storage/rows/rows_format.h"
#include "tools/zdb/row_chains.h"
#include "values/calendar.h"
#include "values/settings.h"
#include "values/value.h"
#include "values/value_store.h"

namespace zent::zdb {

namespace {

// The currency's decimal places as the engine reads them from the settings block.
int stored_places(const uint8_t* settings) {
  auto e = std::make_unique<Engine>();
  e->opts.headless = true;
  values_init(*e, StoreSizes{});
  settings_load(*e, settings);
  return e->values.currency_places;
}

// Without a precision, to_chars writes the shortest text that reads back as the same value, and 64
// bytes are ample for a float or a double.
template <typename T>
std::string shortest(T v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Four signed base-10000 digits, least significant first, as an exact decimal text.
std::string currency_text(const uint8_t* p, int places) {
  // Digits 2345, 1, 0, 0 give 1 * 10000 + 2345 = 12345 units, which with two places reads
  // "123.45". Even a top digit of 32767 stays well inside 64 bits.
  int64_t units = 0;
  for (int i = 3; i >= 0; --i) units = units * 10000 + rd16s(p + 2 * i);
  const bool negative = units < 0;
  std::string digits = std::to_string(negative ? -units : units);
  if (places > 0) {
    // Pads so that a digit stands before the point: 5 units with two places become "005" and then
    // "0.05".
    if (digits.size() <= size_t(places)) digits.insert(0, size_t(places) + 1 - digits.size(), '0');
    digits.insert(digits.size() - size_t(places), 1, '.');
  }
  return negative ? "-" + digits : digits;
}

}  // namespace

CellReader::CellReader(const uint8_t* settings) {
  if (settings) places_ = stored_places(settings);
}

Cell CellReader::damaged_cell() {
  ++damaged_;
  return Cell{};
}

Cell CellReader::cell(const TableLayout& l, size_t i, const uint8_t* row, size_t len) {
  const ColumnLayout& c = l.columns[i];
  // A fixed column must end within the row: offset 10 and width 4 need at least 14 bytes. A note
  // is judged by the used length of the row's note area instead.
  const bool inside = c.type == T_NOTE ? !(l.notes && notes_used_length(l, row, len) == 0)
                                       : size_t(c.offset) + c.width <= len;
  if (!inside) return damaged_cell();
  // Null and the bytes of the value as the row layer reads them.
  const ColumnData d = row_column(l, i, row, len);
  Cell out;
  // Null is settled before the missing-data test, so a true null is not counted as damage.
  if (d.null) return out;
  if (!d.data) return damaged_cell();
  const uint8_t* at = d.data;
  switch (c.type) {
    case T_INTEGER:
      out.kind = Cell::Integer;
      out.integer = rd32s(at);
      out.text = std::to_string(out.integer);
      return out;
    case T_REAL:
    case T_DOUBLE: {
      double v;
      if (c.type == T_REAL) {
        float f;
        std::memcpy(&f, at, 4);
        // The single's shortest decimal form, so 0.1 stays 0.1 rather than 0.100000001490116.
        out.text = shortest(f);
        v = std::strtod(out.text.c_str(), nullptr);
      } else {
        std::memcpy(&v, at, 8);
        out.text = shortest(v);
      }
      // Infinities and not-a-number count as damage; the text already built is dropped with out.
      if (!std::isfinite(v)) return damaged_cell();
      out.kind = Cell::Real;
      out.real = v;
      return out;
    }
    case T_DATE: {
      CivilDate date;
      if (!date_of_day_number(rd32s(at), date)) return damaged_cell();
      char buf[24];
      // The sign is printed apart because %04d would count it in the width: year -44 becomes
      // "-0044", not "-044".
      std::snprintf(buf, sizeof buf, "%s%04d-%02d-%02d", date.year < 0 ? "-" : "", std::abs(date.year), date.month,
                    date.day);
      out.kind = Cell::Text;
      out.text = buf;
      return out;
    }
    case T_TIME: {
      const int32_t secs = rd32s(at);
      // Seconds since midnight, below 86400: 45296 gives 12:34:56.
      if (secs < 0 || secs >= 86400) return damaged_cell();
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", secs / 3600, secs / 60 % 60, secs % 60);
      out.kind = Cell::Text;
      out.text = buf;
      return out;
    }
    case T_CURRENCY:
      out.kind = Cell::Text;
      out.text = currency_text(at, places_);
      return out;
    case T_TEXT: {
      // Trailing blanks are cut, so a text of blanks alone becomes an empty text, not a null.
      size_t n = std::min<size_t>(size_t(c.length), d.size);
      while (n > 0 && at[n - 1] == ' ') --n;
      out.kind = Cell::Text;
      out.text = data_text_utf8(at, n);
      return out;
    }
    case T_NOTE:
      out.kind = Cell::Text;
      out.text = data_text_utf8(at, d.size);
      return out;
    default:
      return damaged_cell();
  }
}

const char* sql_type(int data_type) {
  switch (data_type) {
    case T_INTEGER: return "INTEGER";
    case T_REAL: case T_DOUBLE: return "REAL";
    // SQLite gives DATE and TIME numeric affinity, but a text such as 2024-01-05 does not read as
    // a number and stays a text.
    case T_DATE: return "DATE";
    case T_TIME: return "TIME";
    case T_CURRENCY: return "CURRENCY TEXT";  // TEXT affinity: the decimal text stays exact
    default: return "TEXT";
  }
}

std::string data_text_utf8(const uint8_t* bytes, size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b == '\t' || b == '\n' || b == '\r')
      out += char(b);
    else
      append_utf8(out, cp437_to_unicode(b));
  }
  return out;
}

}  // namespace zent::zdb
