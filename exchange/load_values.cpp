/*
 * Splits one row into values and recognises command words. RowValues keeps its position between
 * calls, so next() takes the values in order, while more() looks ahead without moving.
 */
#include "exchange/load_values.h"

namespace zent {

void RowValues::skip_blanks() {
  while (at_ < row_.size() && row_[at_] == ' ') ++at_;
}

bool RowValues::more() {
  size_t p = at_;
  while (p < row_.size() && row_[p] == ' ') ++p;
  return p < row_.size();
}

bool RowValues::next(LoadValue& v) {
  v.text.clear();
  v.quoted = false;
  v.cut = false;
  skip_blanks();
  // One delimiter is passed before a value that is not the first. In "a,,b" the second call
  // therefore stands on the next comma at once and gives an empty value.
  if (!first_ && at_ < row_.size() && row_[at_] == d_) {
    ++at_;
    skip_blanks();
    if (at_ == row_.size()) {
      // "a,b," : the delimiter promises one more value, an empty one.
      return true;
    }
  }
  if (at_ >= row_.size()) return false;
  first_ = false;
  auto put = [&](char c) {
    if (v.text.size() < kLoadValueMax) v.text += c == '\xff' ? '\0' : c;
    else v.cut = true;
  };
  if (row_[at_] == q_) {
    v.quoted = true;
    ++at_;
    while (at_ < row_.size()) {
      const char c = row_[at_++];
      if (c == q_) {
        if (at_ < row_.size() && row_[at_] == q_) {
          put(q_);
          ++at_;
          continue;
        }
        break;
      }
      put(c);
    }
  }
  // Unquoted characters, and those after a closing quote, run to a blank or a delimiter.
  while (at_ < row_.size() && row_[at_] != ' ' && row_[at_] != d_) put(row_[at_++]);
  return true;
}

LoadCommand load_command(std::string_view word, bool with_end) {
  if (word.empty()) return LoadCommand::None;
  struct W {
    const char* text;
    LoadCommand cmd;
  } words[] = {{"check", LoadCommand::Check},
               {"nocheck", LoadCommand::NoCheck},
               {"fill", LoadCommand::Fill},
               {"nofill", LoadCommand::NoFill},
               {"end", LoadCommand::End}};
  for (const W& w : words) {
    // The end word is the last entry, so leaving the loop here skips no other word.
    if (w.cmd == LoadCommand::End && !with_end) break;
    const std::string_view t(w.text);
    if (word.size() > t.size()) continue;
    bool same = true;
    // Setting bit 0x20 lowers a capital letter. As the words are tried in order, "n" and "no" give
    // nocheck, and it takes "nof" to reach nofill.
    for (size_t i = 0; i < word.size() && same; ++i) same = char(word[i] | 0x20) == t[i] && word[i] != ' ';
    if (same) return w.cmd;
  }
  return LoadCommand::None;
}

}  // namespace zent
