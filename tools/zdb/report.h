// What a look at a database found: damage (the database is not sound) and notes (space
// that nothing reaches, traces of interrupted commands, harmless oddities). Messages of one
// topic are kept up to a limit; the rest are counted.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace zent::zdb {

class Report {
 public:
  explicit Report(size_t per_topic = 20) : per_topic_(per_topic) {}

  // `topic` groups messages of one kind at one place (say "key EMP.ID missing rows").
  void damage(const std::string& topic, const std::string& text) { add(damage_, topic, text); }
  void note(const std::string& topic, const std::string& text) { add(notes_, topic, text); }

  size_t damage_count() const { return damage_.total; }
  size_t note_count() const { return notes_.total; }
  bool sound() const { return damage_.total == 0; }

  // The messages kept, each as one line, with "... and N more" lines for cut topics.
  std::vector<std::string> damage_lines() const { return lines(damage_); }
  std::vector<std::string> note_lines() const { return lines(notes_); }

 private:
  struct Kind {
    std::vector<std::string> kept;
    std::map<std::string, size_t> per_topic;   // messages seen per topic
    std::vector<std::string> topic_order;      // topics in order of first message
    size_t total = 0;
  };
  void add(Kind& k, const std::string& topic, const std::string& text);
  std::vector<std::string> lines(const Kind& k) const;

  size_t per_topic_;
  Kind damage_, notes_;
};

}  // namespace zent::zdb
