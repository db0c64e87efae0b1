// Constant pool, code buffers and the mode-0 compiled form.
#include <cstring>

#include "expr/compiler/compiler_internal.h"
#include "platform/bytes.h"
#include "values/value.h"

namespace zent::exprc {

void fail(const char* reason) { throw CompileFailure{reason}; }

// ---- pool -----------------------------------------------------------------------------

uint16_t Pool::add_text(std::string_view s) {
  const size_t record = 2 + text_payload_size(s.size());
  // Filling the pool's share completely is a failure, as for the code.
  if (s.size() > 0xFFFF || bytes_.size() + record >= limit_) fail("string is too long");
  const size_t at = bytes_.size();
  bytes_.resize(at + record, 0);
  wr16(&bytes_[at], uint16_t(T_TEXT));
  wr16(&bytes_[at + 2], uint16_t(s.size()));
  if (!s.empty()) std::memcpy(&bytes_[at + 4], s.data(), s.size());
  return uint16_t(at + 2);
}

uint16_t Pool::copy_record(const Pool& from, uint16_t payload) {
  const uint8_t* p = from.bytes_.data() + payload;
  return add_text({reinterpret_cast<const char*>(p + 2), rd16(p)});
}

// ---- code -----------------------------------------------------------------------------

void CodeBuf::room(size_t n) {
  if (bytes_.size() + n >= limit_) fail("expression too complicated");
}

void CodeBuf::op(uint8_t opcode) {
  room(1);
  bytes_.push_back(opcode);
}

void CodeBuf::op_b(uint8_t opcode, uint8_t b) {
  room(2);
  bytes_.push_back(opcode);
  bytes_.push_back(b);
}

void CodeBuf::op_w(uint8_t opcode, uint16_t w) {
  room(3);
  bytes_.push_back(opcode);
  bytes_.push_back(uint8_t(w));
  bytes_.push_back(uint8_t(w >> 8));
}

void CodeBuf::constant(uint16_t payload) {
  op_w(kOpPushConstant, 0);
  fixups_.push_back({uint32_t(bytes_.size() - 2), payload, 0});
}

void CodeBuf::append(const CodeBuf& other, uint32_t origin) {
  room(other.bytes_.size());
  const uint32_t shift = uint32_t(bytes_.size());
  bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
  for (Fixup f : other.fixups_) {
    f.at += shift;
    f.origin = origin;
    fixups_.push_back(f);
  }
}

void CodeBuf::patch16(size_t at, uint16_t w) { wr16(&bytes_[at], w); }

void CodeBuf::emit(uint8_t* out, uint32_t pool_at) const {
  if (!bytes_.empty()) std::memcpy(out, bytes_.data(), bytes_.size());
  for (const Fixup& f : fixups_) wr16(out + f.at, uint16_t(pool_at + f.payload - f.origin));
}

size_t write_expr_form(const CodeBuf& code, const Pool& pool, uint8_t* out, size_t room) {
  const size_t code_len = code.size() + (code.size() & 1);
  const size_t total = 2 + code_len + pool.size();
  if (total > room || total - 2 > 0xFFFF) fail("expression too complicated");
  wr16(out, uint16_t(total - 2));
  code.emit(out + 2, uint32_t(code_len));
  if (code_len != code.size()) out[2 + code.size()] = 0;
  if (pool.size()) std::memcpy(out + 2 + code_len, pool.bytes().data(), pool.size());
  return total;
}

}  // namespace zent::exprc
