// Reading a compiled condition: every length and offset is checked against the bytes
// that are there, so a damaged condition is refused rather than read past its end.
#include "expr/conditions/conditions.h"

#include "platform/bytes.h"

namespace zent {

namespace {

// Bytes of a condition; `at0` is the offset of data[0] in the compiled form, so that
// "even" means the same for a form in a work area and for inline data.
class Reader {
 public:
  // The first failed read clears ok_ for good; later reads return 0 or an empty view. Callers can
  // therefore read several fields and test ok() once.
  Reader(const uint8_t* data, size_t size, size_t at0) : d_(data), n_(size), at0_(at0) {}

  bool ok() const { return ok_; }
  size_t pos() const { return p_; }
  // May point just past the last byte, so it is read through only after a length check.
  const uint8_t* here() const { return d_ + p_; }
  size_t left() const { return ok_ ? n_ - p_ : 0; }

  uint8_t byte() {
    if (!need(1)) return 0;
    return d_[p_++];
  }
  uint16_t word() {
    if (!need(2)) return 0;
    const uint16_t w = rd16(d_ + p_);
    p_ += 2;
    return w;
  }
  // The view points into the condition's own bytes, which must outlive it. A missing terminator is
  // a failure, whereas an empty string is valid.
  std::string_view zstring() {
    for (size_t q = p_; ok_ && q < n_; ++q) {
      if (d_[q] == 0) {
        std::string_view s(reinterpret_cast<const char*>(d_ + p_), q - p_);
        p_ = q + 1;
        return s;
      }
    }
    ok_ = false;
    return {};
  }
  void skip(size_t k) {
    if (need(k)) p_ += k;
  }
  // With at0 2 and position 3 the offset is 5, so one fill byte is passed; its value is not
  // checked.
  void even() {
    if ((at0_ + p_) & 1) byte();
  }

 private:
  // p_ never exceeds n_, so the subtraction cannot wrap, while p_ + k could for a huge k.
  bool need(size_t k) {
    if (!ok_ || n_ - p_ < k) ok_ = false;
    return ok_;
  }
  const uint8_t* d_;
  size_t n_;
  size_t at0_;
  size_t p_ = 0;
  bool ok_ = true;
};

// Declared ahead because read_lists calls it for a nested condition and it leads back to
// read_lists.
bool read_form(const uint8_t* form, size_t avail, CondView& out, int depth);

// The code field: length, offset word, leading jump, sequences, pool.
bool read_code(Reader& r, CondView& out) {
  // The length leaves out its own word. The least is 7: the offset word, the 3-byte jump and one
  // byte for each sequence.
  const uint16_t len = r.word();
  if (!r.ok() || len > r.left() || len < 2 + 3 + 2) return false;
  const uint16_t second = r.word();
  out.code = r.here();
  out.code_size = len - 2u;
  out.lead = out.code[0];
  out.second_at = second;
  if (out.lead != 0x5A && out.lead != 0x5E && out.lead != 0x5F) return false;
  if (rd16(out.code + 1) != 3) return false;
  // Offsets count from the leading jump. The first sequence starts at 3 and takes at least one
  // byte, so the second cannot start before 4.
  if (second < 4 || second >= out.code_size) return false;
  r.skip(out.code_size);
  return r.ok();
}

bool read_lists(Reader& r, CondView& out, int depth) {
  const uint8_t n = r.byte();
  for (int i = 0; i < n && r.ok(); ++i) {
    r.even();
    CondList list;
    const uint8_t k = r.byte();
    if (k > 0) {
      // Taken before the length word is read, so the stored pointer includes that word.
      list.left_expr = r.here();
      const uint16_t len = r.word();
      if (len < 1) return false;
      r.skip(len);
      for (int v = 0; v < k && r.ok(); ++v) list.values.push_back(r.zstring());
    } else {
      list.subselect = true;
      list.column = r.zstring();
      list.table = r.zstring();
      const uint8_t* nested = r.here();
      const uint16_t len = r.word();
      if (!r.ok() || len > r.left()) return false;
      if (len > 0) {
        CondView inner;
        // Only one level of nesting is accepted, which also bounds the recursion. `inner` is
        // dropped after the check; the list keeps just the pointer to the nested form.
        if (depth > 0 || !read_form(nested, size_t(len) + 2, inner, depth + 1)) return false;
        list.nested = nested;
      }
      r.skip(len);
    }
    out.lists.push_back(std::move(list));
  }
  return r.ok();
}

// From the list count byte on.
bool read_body(Reader& r, uint16_t header, CondView& out, int depth) {
  out.header = header;
  if (!read_lists(r, out, depth)) return false;
  r.even();
  // The order matches write(): limit text first, then either the variable's name or the code
  // field.
  if (header & kCondHasLimit) out.limit_text = r.zstring();
  if (header & kCondInVariable) {
    out.variable = r.zstring();
    return r.ok() && !out.variable.empty();
  }
  return r.ok() && read_code(r, out);
}

bool read_form(const uint8_t* form, size_t avail, CondView& out, int depth) {
  out = CondView{};
  if (!form || avail < 3) return false;
  const uint16_t len = rd16(form);
  // Spare bytes behind the form are allowed, so `avail` may be the size of a larger work area.
  if (size_t(len) + 2 > avail) return false;
  Reader r(form + 2, len, 2);
  const uint8_t kind = r.byte();
  if (kind == kCondKind) {
    const uint16_t header = r.word();
    if (!r.ok() || header == 0) return false;
    return read_body(r, header, out, depth);
  }
  if (kind == 0xFA) {
    out.rule = true;
    // This count is only checked against the bytes left. It ends at offset 5, so one fill byte
    // follows and the code field starts at 6.
    const uint16_t n = r.word();
    if (!r.ok() || n > r.left()) return false;
    r.even();
    return read_code(r, out);
  }
  return false;
}

}  // namespace

// Any value other than 2 selects the first sequence. The address points into the form's bytes and
// is valid only as long as they are.
CodeAddr CondView::sequence(int which) const {
  CodeAddr a;
  a.base = code;
  a.size = code_size;
  a.pc = which == 2 ? second_at : 3;
  return a;
}

// On false, `out` may be partly filled and must not be used.
bool cond_read(const uint8_t* form, size_t avail, CondView& out) { return read_form(form, avail, out, 0); }

bool cond_read_inline(uint16_t header, const uint8_t* data, size_t size, CondView& out) {
  out = CondView{};
  if (header == 0 || !data) return false;
  // Inline data starts at the list count byte, which a whole form has at offset 5, behind length,
  // kind and header; passing 5 keeps the fill bytes in the same places.
  Reader r(data, size, 5);
  return read_body(r, header, out, 0);
}

}  // namespace zent
