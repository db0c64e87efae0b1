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
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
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
  // The error a shown error text leaves is never displayed, so it has no text.
  EXPECT_EQ(texts.count(kErrorTextShown), 0u);
}

}  // namespace
}  // namespace zent
