/*
 * Keeps a message file in memory as fixed-size records and composes messages from it. A message
 * number is looked up in an index whose position gives the record; the text is then copied with $1
 * to $8 replaced by the arguments set beforehand. Loading comes first, then the arguments starting
 * at slot 1, then the text. Lookups that find no record give an empty text or false.
 */
#include "messages/messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "core/errors.h"
#include "engine/engine.h"

namespace zent {

namespace {

// The order is the file's layout: 93 stands first and is record 1, 112 stands fourth and is record
// 4. Moving or inserting an entry shifts the record of each one after it.
constexpr std::array<int16_t, kMessageIndexSize + 1> kIndex = {
    93,    2038,  94,    112,   -19,   -15,   -3,    24,    10,    2047,  8,     9,     2056,
    2037,  193,   196,   380,   197,   -18,   55,    308,   57,    198,   48,    50,    493,
    540,   49,    -2,    41,    -1,    2049,  32,    7,     31,    -5,    19,    2249,  2058,
    337,   43,    748,   -10,   247,   68,    -11,   61,    150,   84,    274,   500,   2061,
    2050,  -13,   99,    96,    91,    95,    2033,  98,    739,   2158,  60,    342,   118,
    122,   14,    79,    400,   450,   546,   137,   -999,  147,   639,   451,   543,   651,
    186,   453,   454,   -14,   -16,   2262,  2263,  2086,  2088,  30050, 30052, 30053, 30054,
    30055, 30056, 30057, 30058, 30060, 30061, 81,    -21,   2045,  56,    310,   78,    149,
    2153,  362,   138,   446,   440,   555,   498,   444,   556,   47,    673,   672,   669,
    2195,  334,   480,   44,    485,   486,   2077,  -60,   0,     2180,  2131,  662,   271,
    -20,   0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     0,     0,     0,     2177,  2269,  2270,  2065,  2073,  207,
    732,   747,   561,   562,   2179,  2004,  2178,  2044,  85,    20,    30008, -31,   30000,
    30001, 30002, 30003, 30004, 30005, 30006, 30007, 398,   kMessageIndexEnd};

// The 80 bytes of record k; bytes past the end of a short file read as zero. False when the
// file does not reach the record at all (a failed read).
bool read_record(const Messages& m, size_t k, std::array<uint8_t, kMessageRecord>& rec) {
  // The test against the size must come before the subtraction, which would wrap around for a
  // record past the end.
  const size_t off = k * kMessageRecord;
  if (!m.present || off >= m.file.size()) return false;
  rec.fill(0);
  const size_t n = std::min(kMessageRecord, m.file.size() - off);
  std::copy_n(m.file.begin() + std::ptrdiff_t(off), n, rec.begin());
  return true;
}

}  // namespace

const std::array<int16_t, kMessageIndexSize + 1>& message_index() { return kIndex; }

// Returns 0 for an unknown number, which is free because index positions start at record 1. A
// number listed twice, such as 0, finds its first position.
size_t message_record(int number) {
  for (size_t i = 0; i < kIndex.size() && kIndex[i] != kMessageIndexEnd; ++i)
    if (kIndex[i] == number) return i + 1;
  return 0;
}

// Record 0, one record per index position and the continuation of the last one; then the
// help lines.
constexpr size_t kMessageFileKeep = kHelpOffset + (size_t(kHelpLines) + 1) * kMessageRecord;
// The cut at loading must not lose record 0, an indexed message or the continuation after the last
// one.
static_assert(kMessageFileKeep >= (kMessageIndexSize + 2) * kMessageRecord);

void messages_load(Messages& m, std::vector<uint8_t> bytes) {
  const size_t keep = kMessageFileKeep;
  if (bytes.size() > keep) bytes.resize(keep);
  m.file = std::move(bytes);
  m.present = true;
}

// The old messages are dropped first, so after any failure none are present.
bool messages_open(Engine& e, const std::string& host_path) {
  Messages& m = e.messages;
  m.present = false;
  m.file.clear();
  // Non-blocking, and a regular file only: a FIFO or a directory is no message file.
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file tested is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Reads no more than is kept, however large the file is.
  std::vector<uint8_t> bytes(kMessageFileKeep);
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (r < 0) {
      ::close(fd);
      return false;
    }
    // A read may return fewer bytes than asked for; only 0 means the end of the file.
    if (r == 0) break;
    got += size_t(r);
  }
  ::close(fd);
  bytes.resize(got);
  messages_load(m, std::move(bytes));
  return true;
}

// Slot 1 starts a new set and clears the others, so it must be set first. Setting another slot
// again appends to the buffer and uses up more room.
void set_message_arg(Messages& m, std::string_view text, int slot) {
  if (slot < 1 || slot > 8) return;
  if (slot == 1) {
    m.arg_buf.clear();
    m.args.fill({0, 0});
  }
  // All arguments share one limit: with 79 characters allowed and 70 used, a text of 20 keeps its
  // first 9. The inner min keeps the subtraction from wrapping.
  const size_t room = kMessageMax - std::min(kMessageMax, m.arg_buf.size());
  text = text.substr(0, room);
  // Offsets stay valid when the buffer grows and moves, as pointers would not. The start must be
  // taken before the append.
  m.args[size_t(slot - 1)] = {uint16_t(m.arg_buf.size()), uint16_t(text.size())};
  m.arg_buf.append(text);
}

void set_message_arg(Engine& e, std::string_view text, int slot) { set_message_arg(e.messages, text, slot); }

MessageText message_text(const Messages& m, int number) {
  MessageText out;
  const size_t k = message_record(number);
  std::array<uint8_t, kMessageRecord> rec;
  if (k == 0 || !read_record(m, k, rec)) return out;
  std::string& t = out.text;
  for (size_t i = 0; i < kMessageRecord && rec[i] != 0; ++i) {
    const char ch = char(rec[i]);
    if (ch == '$') {
      const char d = i + 1 < kMessageRecord ? char(rec[i + 1]) : '\0';
      // A $ without a digit from 1 to 8, or in the record's last byte, ends the text there.
      if (d < '1' || d > '8') break;
      const auto [off, len] = m.args[size_t(d - '1')];
      // Cannot start past the buffer's end, since slot 1 clears buffer and offsets together; a
      // slot not set yields an empty text.
      const std::string_view arg = std::string_view(m.arg_buf).substr(off, len);
      // An argument that does not fit is left out whole and ends the text.
      if (t.size() + arg.size() > kMessageMax) break;
      t.append(arg);
      ++i;
      continue;
    }
    if (t.size() >= kMessageMax) break;
    t += ch;
  }
  // The continuation mark gets copied when arguments are shorter than their placeholders; it is no
  // part of the message.
  if (!t.empty() && t.back() == '\\') t.pop_back();
  // Taken from the record, not the composed text, which may have ended before the mark.
  out.continued = rec[kMessageRecord - 1] == '\\';
  return out;
}

MessageText message_text(Engine& e, int number) { return message_text(e.messages, number); }

bool help_record(const Messages& m, int line, std::string& text) {
  text.clear();
  std::array<uint8_t, kMessageRecord> rec;
  if (line < 1 || line > kHelpLines) return false;
  // Lines count from 1, so the first lies one record past kHelpOffset.
  const size_t off = kHelpOffset + size_t(line) * kMessageRecord;
  if (!read_record(m, off / kMessageRecord, rec)) return false;
  for (const uint8_t b : rec) {
    if (b == 0) break;
    text += char(b);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // A blank line gives true with an empty text, unlike a missing record, which gives false.
  return true;
}

// Reads the record after the message's own without testing for the mark; callers learn from
// MessageText::continued whether it belongs to the message. Placeholders are not replaced here.
std::string message_continuation(const Messages& m, int number) {
  const size_t k = message_record(number);
  std::array<uint8_t, kMessageRecord> rec;
  if (k == 0 || !read_record(m, k + 1, rec)) return "";
  std::string s;
  for (size_t i = 0; i < kMessageRecord && rec[i] != 0; ++i) s += char(rec[i]);
  return s;
}

}  // namespace zent
