/*
 * Turns the text of a variable into a list value and takes such lists apart again. expand_list
 * finds the variable, copies its text out and has an Expander scan it once from left to right;
 * names and options are collected as value references, which make_list joins into one list. The
 * Expander's methods share the cursor pos_, so the order in which run() calls them decides what
 * each one reads. list_items and flatten_lists go the other way, from a list to its references.
 */
#include "values/list_expansion.h"

#include <cctype>

#include "engine/engine.h"
#include "values/constants.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

std::vector<ValueRef> list_items(const uint8_t* list) {
  std::vector<ValueRef> out(list_count(list));
  for (size_t i = 0; i < out.size(); ++i) out[i] = list_item(list, i);
  return out;
}

// Opens one level only: a list found inside a list is pushed as it stands.
std::vector<ValueRef> flatten_lists(const std::vector<ValueRef>& values) {
  std::vector<ValueRef> out;
  for (ValueRef v : values) {
    if (value_type(v) == T_LIST) {
      for (ValueRef item : list_items(v)) out.push_back(item);
    } else {
      out.push_back(v);
    }
  }
  return out;
}

namespace {

// s_ only views the text, so the caller's string must outlive run().
class Expander {
 public:
  Expander(Engine& e, std::string_view text) : e_(e), s_(text) {}

  std::vector<ValueRef> run(int mode) {
    skip_blanks();
    // The limit counts options as well and is tested between entries, so an entry is never cut
    // short: in mode 2 the count goes from 798 to 801 and stops.
    while (pos_ < s_.size() && int(items_.size()) < kMaxListItems) {
      const size_t before = pos_;
      items_.push_back(word());
      if (mode == 1) {
        // "A=5" gives A and the text 5; a bare A gets the integer 0, so names and values stay
        // paired.
        items_.push_back(eq_follows() ? (take_eq(), word()) : integer(0));
      } else if (mode == 2) {
        // "A=10=S" gives A, 10, 1. "A=S" gives A, 0, 1: the lone S is left for flag_word instead
        // of being taken as a width.
        if (eq_follows() && !s_alone_after_eq()) {
          take_eq();
          items_.push_back(word());
        } else {
          items_.push_back(integer(0));
        }
        items_.push_back(flag_word('S'));
      } else if (mode == 3) {
        items_.push_back(flag_word('D'));
      }
      skip_separator();
      if (pos_ == before) ++pos_;  // a lone "=" or comma: never loop in place
    }
    return items_;
  }

 private:
  bool at_end() const { return pos_ >= s_.size(); }
  void skip_blanks() {
    while (!at_end() && s_[pos_] == ' ') ++pos_;
  }
  // Takes one comma at most, so "A,,B" yields an empty entry, a generic null, between A and B.
  void skip_separator() {
    skip_blanks();
    if (!at_end() && s_[pos_] == ',') {
      ++pos_;
      skip_blanks();
    }
  }
  // Blanks are not skipped here, so "=" belongs to a word only when it directly follows it; blanks
  // after the sign are allowed.
  bool eq_follows() const { return !at_end() && s_[pos_] == '='; }
  void take_eq() {
    ++pos_;
    skip_blanks();
  }
  // "=S" where the S is the last character or followed by a blank.
  bool s_alone_after_eq() const {
    size_t p = pos_ + 1;
    while (p < s_.size() && s_[p] == ' ') ++p;
    if (p >= s_.size() || std::toupper(static_cast<unsigned char>(s_[p])) != 'S') return false;
    return p + 1 >= s_.size() || s_[p + 1] == ' ';
  }
  std::string_view raw_word() {
    const size_t start = pos_;
    while (!at_end() && s_[pos_] != ' ' && s_[pos_] != ',' && s_[pos_] != '=') ++pos_;
    return s_.substr(start, pos_ - start);
  }
  // A word: a copy of the variable named by a short ".NAME", otherwise its text.
  ValueRef word() {
    const std::string_view w = raw_word();
    // The nine characters include the dot, so names of one to eight characters are looked up. A
    // name that is not found stays text, dot included.
    if (w.size() > 1 && w.size() <= 9 && w[0] == '.') {
      if (ValueRef v = var_find(e_, std::string(w.substr(1)))) return temp_copy(e_, v);
    }
    if (w.empty()) return generic_null(e_);
    // The length fits 16 bits because the scanned text itself came with a 16-bit length.
    return temp_new(e_, T_TEXT, reinterpret_cast<const uint8_t*>(w.data()), uint16_t(w.size()));
  }
  ValueRef integer(int32_t n) {
    uint8_t p[4];
    wr32(p, uint32_t(n));
    return temp_new(e_, T_INTEGER, p, 0);
  }
  // "=WORD": 1 when WORD begins with `letter` (either case), else 0; no "=": 0.
  ValueRef flag_word(char letter) {
    if (!eq_follows()) return integer(0);
    take_eq();
    const std::string_view w = raw_word();
    return integer(!w.empty() && std::toupper(static_cast<unsigned char>(w[0])) == letter ? 1 : 0);
  }

  Engine& e_;
  std::string_view s_;
  size_t pos_ = 0;
  std::vector<ValueRef> items_;
};

// Must agree with the number of options run() adds after each name in modes 0 to 3.
int extra_items(int mode) { return mode == 0 ? 0 : mode == 2 ? 2 : 1; }

}  // namespace

ValueRef expand_list(Engine& e, const std::string& name, int mode) {
  std::vector<ValueRef> items;
  ValueRef v = var_find(e, name);
  // The Expander adds the options itself. The single item of the other cases (unknown name, value
  // that is not text, empty text) gets zeros below, so that each entry has the same number of
  // items.
  bool add_extras = true;
  if (!v) {
    const std::string text = "&" + name;
    items.push_back(temp_new(e, T_TEXT, reinterpret_cast<const uint8_t*>(text.data()), uint16_t(text.size())));
  } else if (!is_text_type(value_type(v))) {
    items.push_back(temp_copy(e, v));
  } else {
    // The text is copied out first: the items are built in the temporary area.
    const std::string text(reinterpret_cast<const char*>(v + 2), rd16(v));
    items = Expander(e, text).run(mode);
    if (items.empty()) items.push_back(null_of(e, T_TEXT));
    else add_extras = false;
  }
  if (add_extras) {
    for (int i = 0; i < extra_items(mode); ++i) {
      uint8_t p[4] = {0, 0, 0, 0};
      items.push_back(temp_new(e, T_INTEGER, p, 0));
    }
  }
  return make_list(e, items);
}

}  // namespace zent
