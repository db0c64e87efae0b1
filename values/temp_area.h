// The temporary value area: a stack of intermediate values, released newest first and
// reset to a mark at every statement end and call return. Each temporary is its type
// word followed by its payload; the live ones are listed in slots 1..127.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "values/value.h"

namespace zent {

// Position of the temporary value area: its top (byte offset) and live count.
struct TempMark {
  uint32_t top = 0;
  int16_t count = 0;
};

struct Engine;

// Builds a temporary and returns its payload. TEXT/NOTE: `bytes` are the characters and
// `length` their count. Fixed types: `bytes` is the payload (its width), `length` is
// ignored. T_LIST: `bytes` is the count word followed by the references. A null `bytes`
// leaves the payload zeroed for the caller to fill (TEXT: the length word is written;
// T_LIST: `length` is the count). `bytes` may overlap the area (a released operand). Full area or 127 live
// temporaries: fatal error 30002; a code that is no value type: fatal error 30001.
ValueRef temp_new(Engine& e, int16_t type, const uint8_t* bytes, uint16_t length);
// A TEXT temporary; the empty text is the generic null.
ValueRef make_text(Engine& e, std::string_view text);
ValueRef make_integer(Engine& e, int32_t v);
ValueRef make_double(Engine& e, double v);
// An expanded list of the given items.
ValueRef make_list(Engine& e, const std::vector<ValueRef>& items);

// Releases `ref` when it is the newest temporary; otherwise nothing happens.
void temp_release(Engine& e, const uint8_t* ref);
TempMark temp_mark(const Engine& e);
// Back to a mark; a mark above the current top releases nothing.
void temp_reset(Engine& e, TempMark mark);
// A copy of any value as a new temporary.
ValueRef temp_copy(Engine& e, const uint8_t* ref);
// True when `ref` is a temporary built after `mark` was taken.
bool temp_is_above(const Engine& e, const uint8_t* ref, TempMark mark);
// True when `ref` lies in the temporary area.
bool in_temp_area(const Engine& e, const uint8_t* ref);

// A value held outside every arena, to survive a reset of the area that held it:
// take the copy, reset, then materialize it again as a temporary. List items are
// copied as references (what they point at is not copied).
class TempCopy {
 public:
  explicit TempCopy(const uint8_t* ref);
  ValueRef materialize(Engine& e) const;
  int16_t type() const { return type_; }
  const uint8_t* payload() const { return payload_.data(); }

 private:
  int16_t type_ = 0;
  std::vector<uint8_t> payload_;
};

}  // namespace zent
