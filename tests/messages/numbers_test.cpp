// The named message numbers against the message texts of messages/zent.msgs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/message_numbers.h"

namespace zent {
namespace {

// The texts of the message source by number ("NUMBER TEXT" lines; comments and
// continuation lines skipped).
std::map<int, std::string> message_source() {
  std::map<int, std::string> out;
  std::ifstream in(std::string(ZENT_SOURCE_DIR) + "/messages/zent.msgs");
  std::string line;
  while (std::getline(in, line)) {
    const size_t digit = !line.empty() && line[0] == '-' ? 1 : 0;  // negative numbers too
    if (line.size() <= digit || !std::isdigit(static_cast<unsigned char>(line[digit]))) continue;
    const size_t space = line.find(' ');
    out[std::stoi(line.substr(0, space))] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return out;
}

struct Named {
  const char* name;
  int message;
};

TEST(MessageNumbers, EveryNameHasItsTextAndNoTwoNamesShareANumber) {
  const std::map<int, std::string> texts = message_source();
  ASSERT_GT(texts.size(), 100u) << "the message source was not read";
  const Named named[] = {
#define ZENT_NAMED_MESSAGE(name, number) {#name, number},
#define ZENT_NAMED_FATAL(name, n) {#name, kFatalMessageBase + n},
      ZENT_MESSAGES(ZENT_NAMED_MESSAGE) ZENT_FATAL_ERRORS(ZENT_NAMED_FATAL)
#undef ZENT_NAMED_MESSAGE
#undef ZENT_NAMED_FATAL
  };
  std::set<int> seen;
  for (const Named& m : named) {
    const auto it = texts.find(m.message);
    ASSERT_NE(it, texts.end()) << m.name << " (" << m.message << ") has no text in zent.msgs";
    EXPECT_FALSE(it->second.empty()) << m.name;
    EXPECT_TRUE(seen.insert(m.message).second) << m.name << " shares its number " << m.message;
  }
  // The numbers whose raising code shows its own text have none in the file (one that
  // gains a text there moves to the named messages).
  const Named textless[] = {
#define ZENT_NAMED_TEXTLESS(name, number) {#name, number},
      ZENT_TEXTLESS_NUMBERS(ZENT_NAMED_TEXTLESS)
#undef ZENT_NAMED_TEXTLESS
  };
  for (const Named& m : textless) {
    EXPECT_EQ(texts.count(m.message), 0u) << m.name << " (" << m.message << ") has a text in zent.msgs";
    EXPECT_TRUE(seen.insert(m.message).second) << m.name << " shares its number " << m.message;
  }
}

}  // namespace
}  // namespace zent
