// The text forms of values: display and reading by type. This is the single seam that
// the date, time and number formats module replaces; until then DATE, TIME and CURRENCY
// use fixed provisional forms (see formats.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "values/value.h"

namespace zent {

struct Engine;

enum class ReadStatus : uint8_t {
  Accepted,
  NotAccepted,
  Uncertain,  // looks like the type but breaks one of its rules; callers treat it as refused
};

struct ReadResult {
  ReadStatus status = ReadStatus::NotAccepted;
  bool accepted() const { return status == ReadStatus::Accepted; }
};

// The display text of a value in its default form without padding: a null shows as the
// null text, TEXT and NOTE as their characters.
std::string format_value(Engine& e, const uint8_t* ref);

// Reads `text` as a value of a fixed data type (INTEGER, REAL, DATE, TIME, CURRENCY,
// DOUBLE) and writes its payload (4 or 8 bytes) to `payload_out` when accepted.
// TEXT and NOTE are not read here (a text is itself).
ReadResult read_as(Engine& e, std::string_view text, int16_t type, uint8_t* payload_out);

}  // namespace zent
