/*
 * Collects row positions as 4-byte entries in one buffer and hands them back in the order added.
 * Adding uses that buffer for writing and next uses it for reading, so finish must come between
 * them.
 */
#include "selection/position_list.h"

#include "core/errors.h"
#include "core/message_numbers.h"
#include "platform/bytes.h"
#include "selection/temp_name.h"

namespace zent {

namespace {

}  // namespace

void PositionList::add(Engine& e, int32_t pos) {
  if (in_block_ == kPositionBlock) write_block(e);
  wr32(buf_.data() + 4 * in_block_++, uint32_t(pos));
  ++count_;
}

void PositionList::write_block(Engine& e) {
  if (!file_.is_open()) file_ = temp_create(e);
  // count_ includes the buffered entries: at the second full block it is 2052 and in_block_ is
  // 1026, so the block goes to byte 4104.
  const uint64_t at = uint64_t(count_ - in_block_) * 4;
  if (!file_.write_at(at, buf_.data(), in_block_ * 4)) {
    file_.remove();
    fatal_error(e, kFatalCannotWrite);
  }
  in_block_ = 0;
}

void PositionList::finish(Engine& e) {
  if (file_.is_open() && in_block_ > 0) write_block(e);
  reading_ = file_.is_open();
  buf_start_ = buf_end_ = 0;
  read_ = 0;
}

bool PositionList::next(Engine& e, int32_t& pos) {
  if (read_ >= count_) return false;
  const uint64_t at = uint64_t(read_++) * 4;
  if (!reading_) {
    pos = rd32s(buf_.data() + at);
    return true;
  }
  // A 4106-byte read ends in the middle of an entry: entry 1026 takes bytes 4104 to 4107, past the
  // end of the range, so the buffer is refilled from 4104.
  if (at < buf_start_ || at + 4 > buf_end_) {
    const int64_t got = file_.read_at(at, buf_.data(), kListBufferBytes);
    if (got < 4) fatal_error(e, kFatalCannotWrite);
    buf_start_ = at;
    buf_end_ = at + uint64_t(got);
  }
  pos = rd32s(buf_.data() + (at - buf_start_));
  return true;
}

void PositionList::clear() {
  file_.remove();
  in_block_ = count_ = read_ = 0;
  reading_ = false;
  buf_start_ = buf_end_ = 0;
}

}  // namespace zent
