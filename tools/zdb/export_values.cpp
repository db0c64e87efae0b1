#include "tools/zdb/export_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/cp437.h"
#include "platform/bytes.h"
#include "startup/engine.h"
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

template <typename T>
std::string shortest(T v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Four signed base-10000 digits, least significant first, as an exact decimal text.
std::string currency_text(const uint8_t* p, int places) {
  int64_t units = 0;
  for (int i = 3; i >= 0; --i) units = units * 10000 + rd16s(p + 2 * i);
  const bool negative = units < 0;
  std::string digits = std::to_string(negative ? -units : units);
  if (places > 0) {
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

Cell CellReader::cell(const TableLayout& l, const ColumnLayout& c, const uint8_t* row, size_t len) {
  Cell out;
  if (size_t(c.offset) + c.width > len) return damaged_cell();
  const uint8_t* at = row + c.offset;
  const bool null_marker = c.width >= 4 && rd32(at) == kNullMarker;
  switch (c.type) {
    case T_INTEGER:
      if (null_marker) return out;
      out.kind = Cell::Integer;
      out.integer = rd32s(at);
      out.text = std::to_string(out.integer);
      return out;
    case T_REAL:
    case T_DOUBLE: {
      if (null_marker) return out;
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
      if (!std::isfinite(v)) return damaged_cell();
      out.kind = Cell::Real;
      out.real = v;
      return out;
    }
    case T_DATE: {
      if (null_marker) return out;
      CivilDate d;
      if (!date_of_day_number(rd32s(at), d)) return damaged_cell();
      char buf[24];
      std::snprintf(buf, sizeof buf, "%s%04d-%02d-%02d", d.year < 0 ? "-" : "", std::abs(d.year), d.month, d.day);
      out.kind = Cell::Text;
      out.text = buf;
      return out;
    }
    case T_TIME: {
      if (null_marker) return out;
      const int32_t s = rd32s(at);
      if (s < 0 || s >= 86400) return damaged_cell();
      char buf[16];
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
      out.kind = Cell::Text;
      out.text = buf;
      return out;
    }
    case T_CURRENCY:
      if (null_marker) return out;
      out.kind = Cell::Text;
      out.text = currency_text(at, places_);
      return out;
    case T_TEXT: {
      if (null_marker) return out;
      size_t n = std::min<size_t>(size_t(c.length), c.width);
      while (n > 0 && at[n - 1] == ' ') --n;
      out.kind = Cell::Text;
      out.text = data_text_utf8(at, n);
      return out;
    }
    case T_NOTE: {
      if (l.notes && notes_used_length(l, row, len) == 0) return damaged_cell();
      const int place = rd16s(at), n = rd16s(at + 2);
      if (place < 1 || n < 0 || size_t(place - 1) * 2 + size_t(n) > len) return damaged_cell();
      const uint8_t* text = row + size_t(place - 1) * 2;
      if (n >= 4 && rd32(text) == kNullMarker) return out;
      out.kind = Cell::Text;
      out.text = data_text_utf8(text, size_t(n));
      return out;
    }
    default:
      return damaged_cell();
  }
}

const char* sql_type(int data_type) {
  switch (data_type) {
    case T_INTEGER: return "INTEGER";
    case T_REAL: case T_DOUBLE: return "REAL";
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
