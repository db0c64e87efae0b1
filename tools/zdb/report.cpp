/*
 * Counts messages per topic and keeps the text of the first few, so one repeated fault cannot
 * flood the output.
 */
#include "tools/zdb/report.h"

namespace zent::zdb {

void Report::add(Kind& k, const std::string& topic, const std::string& text) {
  ++k.total;
  size_t& seen = k.per_topic[topic];
  if (seen == 0) k.topic_order.push_back(topic);
  if (++seen <= per_topic_) k.kept.push_back(text);
}

std::vector<std::string> Report::lines(const Kind& k) const {
  std::vector<std::string> out = k.kept;
  for (const std::string& topic : k.topic_order) {
    const size_t seen = k.per_topic.at(topic);
    // With a limit of 20, 23 messages give 20 texts and "... and 3 more like this".
    if (seen > per_topic_)
      out.push_back(topic + ": ... and " + std::to_string(seen - per_topic_) + " more like this");
  }
  return out;
}

}  // namespace zent::zdb
