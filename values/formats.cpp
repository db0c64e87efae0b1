// Display and reading of values by type: the dispatch over the per-type routines of
// formats_dates.cpp, formats_numbers.cpp and formats_currency.cpp.
#include "values/formats.h"

#include <cstring>

#include "engine/engine.h"
#include "values/formats_internal.h"

namespace zent {

using namespace fmt_detail;

// Routes a value to the display or reading routine of its type. For display the type comes from
// the value itself through value_type; for reading the caller names it. format_value is
// format_field with width 0, and nulls, texts and booleans are laid out here by plain_field. In
// read_as the payload is written after the reader has accepted the text, except for CURRENCY,
// whose reader is given the payload pointer directly.
int default_width(const Engine& e, int16_t type) {
  switch (type) {
    case T_INTEGER: return 10;
    case T_REAL: return 8;
    case T_CURRENCY: return 15;
    case T_DOUBLE: return 15;
    case T_DATE: return int(e.values.fmt.date_picture.size());
    case T_TIME: return int(e.values.fmt.time_picture.size());
    default: return 0;
  }
}

// Characters shown as they are, cut to an explicit width and filled when w > 0.
static std::string plain_field(std::string_view s, int width) {
  // Width 0 leaves the text whole. A width of -5 cuts "abcdefg" to "abcde", and pad_field then
  // adds no blanks because the width is negative.
  if (width != 0 && s.size() > size_t(std::abs(width))) s = s.substr(0, size_t(std::abs(width)));
  return pad_field(std::string(s), width);
}

std::string format_field(Engine& e, const uint8_t* ref, int width) {
  // Nulls are taken out first, so the per-type routines below are never handed a null from here.
  if (!ref || is_null(ref)) return plain_field(e.values.null_text, width);
  switch (value_type(ref)) {
    case T_TEXT: case T_NOTE: return plain_field(text_view(ref), width);
    case T_INTEGER: return format_integer(rd32s(ref), width);
    case T_REAL: return format_float(e, rdf32(ref), true, width);
    case T_DOUBLE: return format_float(e, rdf64(ref), false, width);
    case T_CURRENCY: return format_currency(e, ref, width);
    case T_DATE: return format_date(e, rd32s(ref), width);
    case T_TIME: return format_time(e, rd32s(ref), width);
    case T_BOOL: return plain_field(rd16(ref) ? "TRUE" : "FALSE", width);
    default: return {};
  }
}

std::string format_value(Engine& e, const uint8_t* ref) { return format_field(e, ref, 0); }

ReadResult read_as(Engine& e, std::string_view text, int16_t type, uint8_t* out) {
  ReadResult r;
  switch (type) {
    case T_INTEGER: case T_DATE: case T_TIME: {
      int32_t v = 0;
      r = type == T_INTEGER ? read_integer(e, text, v) : type == T_DATE ? read_date(e, text, v) : read_time(e, text, v);
      // A refused text leaves out untouched.
      if (r.accepted()) wr32(out, uint32_t(v));
      return r;
    }
    case T_REAL: case T_DOUBLE: {
      double v = 0;
      r = read_float(e, text, type == T_REAL, v);
      if (r.accepted()) {
        // read_float has already held v to the REAL limit, so the narrowing to float stays in
        // range.
        if (type == T_REAL) wrf32(out, float(v));
        else wrf64(out, v);
      }
      return r;
    }
    case T_CURRENCY: return read_currency(e, text, out);
    default: return {};
  }
}

}  // namespace zent
