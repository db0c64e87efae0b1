/*
 * Checks how a message number becomes the text a user sees. message_record turns the number into a
 * position among 80-byte records, messages_load takes over a whole file image, set_message_arg
 * fills the numbered argument slots, and message_text copies the record while replacing $1 to $3
 * from those slots. The images are built in memory by file_with or by hand, so no test here
 * depends on a file on disk. Arguments live in the Messages object beside the records, which is
 * why they are set after loading and before the text is asked for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "messages/messages.h"

namespace zent {
namespace {

// A message file whose record for `number` holds `record` (80 bytes, zero-padded).
Messages file_with(int number, std::string_view record, std::string_view next = {}) {
  // The image runs from record 0 to the one after k, so a continuation record exists even when
  // next is empty. For number 93, k is 1 and the image is 3 records, 240 bytes.
  const size_t k = message_record(number);
  std::vector<uint8_t> bytes((k + 2) * kMessageRecord, 0);
  // Neither copy checks a length: record and next must each fit in 80 bytes, or they run into what
  // follows.
  std::copy(record.begin(), record.end(), bytes.begin() + std::ptrdiff_t(k * kMessageRecord));
  std::copy(next.begin(), next.end(), bytes.begin() + std::ptrdiff_t((k + 1) * kMessageRecord));
  Messages m;
  messages_load(m, bytes);
  return m;
}

TEST(MessageIndex, HasItsPositionsAndMessageZeroAtTheFirstZero) {
  const auto& index = message_index();
  // The end mark sits one past the last position and is not a message number itself, so looking it
  // up gives 0 like an unknown number.
  EXPECT_EQ(index[kMessageIndexSize], kMessageIndexEnd);
  EXPECT_EQ(std::count(index.begin(), index.end(), 0), 20);
  EXPECT_EQ(message_record(93), 1u);
  EXPECT_EQ(message_record(0), 126u);  // position 125, the first that holds 0
  EXPECT_EQ(message_record(-60), 125u);
  EXPECT_EQ(message_record(398), 177u);
  EXPECT_EQ(message_record(12345), 0u);
  EXPECT_EQ(message_record(kMessageIndexEnd), 0u);
}

// args[i] goes into slot i + 1; continued is the flag expected beside the text.
struct ComposeCase {
  const char* what;
  std::string record;
  std::vector<std::string> args;
  std::string expect;
  bool continued;
};

TEST(MessageText, Composition) {
  const std::string eighty(80, 'x');
  // 78 letters and two backslashes fill all 80 bytes. The backslash in byte 80 marks a
  // continuation; the one in byte 79 ends the text and is removed, leaving 78 letters.
  const std::string seventy_nine_bs = std::string(78, 'y') + "\\\\";
  // The text limit is 79 characters. An argument goes in whole or not at all: after 70 letters a
  // 10-character argument would make 80, so composition stops there and the tail is lost too.
  const ComposeCase cases[] = {
      {"plain", "File not found", {}, "File not found", false},
      {"arguments", "Table $1 and $2", {"ONE", "TWO"}, "Table ONE and TWO", false},
      {"an argument is not rescanned", "A $1 B", {"$2%s"}, "A $2%s B", false},
      {"an argument used twice", "$1-$1", {"ab"}, "ab-ab", false},
      {"a dollar before another character stops", "Cost $9 each", {}, "Cost ", false},
      {"a dollar at the end stops", "End $", {}, "End ", false},
      {"a record of 80 characters gives 79", eighty, {}, std::string(79, 'x'), false},
      {"an argument that does not fit stops", std::string(70, 'a') + "$1tail", {"0123456789"},
       std::string(70, 'a'), false},
      {"a final backslash is removed", "Ends with\\", {}, "Ends with", false},
      {"continued", std::string(79, 'c') + "\\", {}, std::string(79, 'c'), true},
      {"continued, with its own last backslash removed", seventy_nine_bs, {}, std::string(78, 'y'), true},
      {"empty", "", {}, "", false},
  };
  for (const ComposeCase& c : cases) {
    // A new Messages for each case keeps arguments of the previous one from showing up.
    Messages m = file_with(2038, c.record);
    for (size_t i = 0; i < c.args.size(); ++i) set_message_arg(m, c.args[i], int(i + 1));
    const MessageText t = message_text(m, 2038);
    EXPECT_EQ(t.text, c.expect) << c.what;
    EXPECT_EQ(t.continued, c.continued) << c.what;
  }
}

TEST(MessageText, NoFileNoIndexEntryOrAShortFileGiveTheEmptyText) {
  Messages none;
  EXPECT_EQ(message_text(none, 93).text, "");
  Messages m = file_with(93, "Needs a database");
  EXPECT_EQ(message_text(m, 93).text, "Needs a database");
  EXPECT_EQ(message_text(m, 77777).text, "");
  EXPECT_EQ(message_text(m, 398).text, "");  // record 177 lies past the end of this file
}

TEST(MessageText, AShortLastRecordReadsWithZerosAfterIt) {
  // The image ends five bytes into the record for 94, so the reader has to supply the rest as
  // zeros instead of demanding a full record.
  std::vector<uint8_t> bytes(80 * message_record(94), 0);
  const std::string tail = "Short";
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  Messages m;
  messages_load(m, bytes);
  EXPECT_EQ(message_text(m, 94).text, "Short");
}

TEST(MessageText, ContinuationIsTheNextRecordRaw) {
  Messages m = file_with(-20, std::string(79, 'a') + "\\", "second line $1 kept\0junk");
  // The argument is set so that a $1 left standing in the continuation proves that no replacement
  // takes place there.
  set_message_arg(m, "ARG", 1);
  EXPECT_TRUE(message_text(m, -20).continued);
  EXPECT_EQ(message_continuation(m, -20), "second line $1 kept");
}

TEST(MessageArgs, SlotOneEmptiesTheSharedBufferAndOverflowIsCut) {
  Messages m = file_with(112, "[$1|$2|$3]");
  set_message_arg(m, "first", 1);
  set_message_arg(m, "second", 2);
  // An unset slot expands to nothing and composition goes on, unlike a dollar before a character
  // that names no slot.
  EXPECT_EQ(message_text(m, 112).text, "[first|second|]");
  // Setting slot 1 drops the other slots as well, so arguments must be set starting with slot 1.
  set_message_arg(m, "new", 1);
  EXPECT_EQ(message_text(m, 112).text, "[new||]");
  // "new" and 75 letters take 78 of the 79 characters, so slot 3 keeps just the "o" of "overflow".
  set_message_arg(m, std::string(75, 'L'), 2);
  set_message_arg(m, "overflow", 3);  // only 1 character of room is left
  EXPECT_EQ(m.arg_buf.size(), kMessageMax);
  EXPECT_EQ(message_text(m, 112).text, "[new|");  // the long argument no longer fits
  set_message_arg(m, "x", 9);  // no such slot: ignored
  EXPECT_EQ(m.arg_buf.size(), kMessageMax);
}

}  // namespace
}  // namespace zent
