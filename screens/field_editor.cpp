/*
 * Edits one field's text inside a screen rectangle and turns the finished text into a typed value.
 * edit_field builds an Editor whose loop draws, reads a key and passes it to handle, which either
 * changes the text, cursor and window or names the key that ends editing. On an ending key other
 * than F5 the loop compares the text with the start text, and only a differing text goes through
 * read_field_value; if that fails, editing goes on under an error prompt. The free functions
 * supply the length limit, the start text and the drawing.
 */
#include "screens/field_editor.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"
#include "screens/prompt_line.h"
#include "values/conversions.h"
#include "values/formats.h"

namespace zent {

namespace {

constexpr uint16_t KEY_F2 = 0x3C00;
constexpr uint16_t KEY_F5 = 0x3F00;
constexpr uint16_t KEY_SHIFT_F2 = 0x5500;
constexpr uint16_t KEY_CTRL_LEFT = 0x7300;
constexpr uint16_t KEY_CTRL_RIGHT = 0x7400;

// The keys that are not characters: the editor handles some and ends with the others.
constexpr std::array<uint16_t, 37> kNotCharacters = {
    KEY_ESC, KEY_TAB, KEY_SHIFT_TAB, KEY_ENTER, KEY_HOME, KEY_PGUP, KEY_END, KEY_PGDN, KEY_UP, KEY_LEFT,
    KEY_RIGHT, KEY_DOWN, KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_BKSP, KEY_INS, KEY_DEL, 0x3B00, 0x3C00, 0x3D00,
    0x3E00, 0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400, 0x5400, 0x5500, 0x5600,
    0x5700, 0x5800, 0x5900, 0x5A00, 0x5B00, 0x5C00, 0x5D00};

// A code missing from the list counts as a character even when its low byte is zero, so handle
// tests the low byte itself before storing one.
bool is_character(uint16_t k) {
  return std::find(kNotCharacters.begin(), kNotCharacters.end(), k) == kNotCharacters.end();
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_right(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// A null is the type word and a payload: for a text type, length 4 and the null characters; for
// any other type, the 32-bit null marker, with zeros after it where the payload is wider than 4
// bytes.
void put_null(int type, std::vector<uint8_t>& out) {
  if (is_text_type(int16_t(type))) {
    out.assign(2 + text_payload_size(4), 0);
    wr16(out.data(), uint16_t(type));
    wr16(out.data() + 2, 4);
    std::copy(kNullFormChars.begin(), kNullFormChars.end(), out.begin() + 4);
    return;
  }
  out.assign(2 + std::max<size_t>(fixed_width(int16_t(type)), 4), 0);
  wr16(out.data(), uint16_t(type));
  wr32(out.data() + 2, kNullMarker);
}

class Editor {
 public:
  // The spec is kept by reference and must outlive the editor; the start text is copied.
  Editor(Engine& e, const FieldEditSpec& s, std::string_view start)
      : e_(e), s_(s), start_(start), text_(start) {
    width_ = size_t(std::max(1, s.box.width));
    lines_ = size_t(std::max(1, s.box.lines));
    // The limit never falls below the start text, so a long value is not cut on entry: max_len 10
    // with a start text of 15 characters gives 15.
    max_ = std::clamp(std::max(s.max_len, text_.size()), size_t(1), std::max(kMaxFieldText, text_.size()));
    // With width 10, 3 lines and a limit of 25 the window is 25 cells, and the last 5 cells of the
    // rectangle are left undrawn.
    window_ = std::min(width_ * lines_, max_);
    edit_attr_ = e.values.fmt.reverse ? reversed_attr(s.attr) : s.attr;
  }

  FieldEditResult run(const PromptLine& prompt) {
    FieldEditResult r;
    bool error_shown = false;
    draw();
    for (;;) {
      const uint16_t k = read_key(e_);
      // The error lasts for one key. Esc then refuses the text; another key restores the prompt
      // and is still handled as usual. Without the error showing, Esc is an ordinary ending key
      // and a changed text is read.
      if (error_shown) {
        error_shown = false;
        if (k == KEY_ESC) return finish(r, k, FieldOutcome::Refused);
        prompt_restore(e_, prompt);
      }
      uint16_t end = 0;
      if (!handle(k, end)) {
        draw();
        continue;
      }
      if (end == KEY_F5) return finish(r, end, FieldOutcome::Reset);
      // The comparison comes before the conversion, so a text that was changed and then restored
      // counts as unchanged and the value is not rebuilt from its display form.
      if (text_ == start_) return finish(r, end, FieldOutcome::Unchanged);
      if (read_field_value(e_, text_, s_.type, r.value)) return finish(r, end, FieldOutcome::Changed);
      prompt_message(e_, prompt, field_type_error(s_.type), true);
      error_shown = true;
      draw();
    }
  }

 private:
  FieldEditResult& finish(FieldEditResult& r, uint16_t key, FieldOutcome outcome) {
    r.key = key;
    r.outcome = outcome;
    r.text = text_;
    // A failed read can leave a type word and zeros in the value, so every other outcome empties
    // it.
    if (outcome != FieldOutcome::Changed) r.value.clear();
    draw_field_text(e_, s_.box, text_, 0, s_.attr, window_);
    return r;
  }

  // One key: true when it ends editing (`end` the key to report).
  bool handle(uint16_t k, uint16_t& end) {
    const bool grid = s_.mode == EditMode::Grid;
    const bool autoskip = e_.values.fmt.autoskip;
    switch (k) {
      case KEY_RIGHT:
        // The cursor may pass the end of the text, up to max_, the place after the last possible
        // character.
        if (pos_ >= max_) {
          if (autoskip) return end = k, true;
          return false;
        }
        ++pos_;
        return keep_visible(), false;
      case KEY_LEFT:
        if (pos_ == 0) {
          if (autoskip) return end = k, true;
          return false;
        }
        --pos_;
        return keep_visible(), false;
      case KEY_DOWN: return vertical(true, end);
      case KEY_UP: return vertical(false, end);
      case KEY_INS:
        if (!s_.can_change) return bell();
        // Ins opens a blank instead of switching a mode, since typed characters overwrite. A full
        // text loses its last character: "abcd" with limit 4 and the cursor at 1 becomes "a bc".
        if (pos_ < text_.size()) {
          text_.insert(pos_, 1, ' ');
          if (text_.size() > max_) text_.resize(max_);
          changed();
        }
        return false;
      case KEY_DEL:
        if (!s_.can_change) return bell();
        if (pos_ < text_.size()) {
          text_.erase(pos_, 1);
          changed();
        }
        return false;
      case KEY_BKSP:
        if (pos_ == 0) return false;
        if (pos_ == win_ || !s_.can_change) {
          // At the rectangle's first cell it only scrolls back; on a field that cannot
          // change it only moves.
          --pos_;
          return keep_visible(), false;
        }
        --pos_;
        if (pos_ < text_.size()) {
          text_.erase(pos_, 1);
          changed();
        }
        return keep_visible(), false;
      case KEY_F5: return end = k, true;
      default: break;
    }
    if (k == KEY_F2 || k == KEY_SHIFT_F2 || k == KEY_HOME || k == KEY_END || k == KEY_CTRL_LEFT ||
        k == KEY_CTRL_RIGHT) {
      if (grid) return end = k, true;
      if (k == KEY_F2 || k == KEY_SHIFT_F2) {
        if (!s_.can_change) return bell();
        if (k == KEY_F2) {
          text_.clear();
          pos_ = win_ = 0;
        } else if (pos_ < text_.size()) {
          text_.resize(pos_);
        }
        changed();
        return false;
      }
      if (k == KEY_HOME || k == KEY_CTRL_LEFT) {
        pos_ = win_ = 0;
        return false;
      }
      // Starting from an unscrolled window makes keep_visible scroll only as far as the end of the
      // text needs.
      pos_ = std::min(text_.size(), max_);
      win_ = 0;
      return keep_visible(), false;
    }
    if (!is_character(k)) return end = k, true;  // Tab, Enter, Esc, PgUp, PgDn, the function keys
    if ((k & 0xFF) == 0 || !s_.can_change || pos_ >= max_) return bell();
    // A character typed beyond the end fills the gap with blanks: "ab" with the cursor at 5 and an
    // x typed becomes "ab   x".
    if (pos_ >= text_.size()) text_.resize(pos_ + 1, ' ');
    text_[pos_] = char(k & 0xFF);
    ++pos_;
    changed();
    // Filling the last place reports KEY_RIGHT, the same key as when the cursor leaves the field
    // on the right.
    if (autoskip && pos_ == max_) return end = KEY_RIGHT, true;
    keep_visible();
    return false;
  }

  // Moves the cursor by one rectangle width, which is one line because the text wraps. With width
  // 10 and limit 25, Down goes from 12 to 22; from 22 it would need 32, so it ends editing.
  bool vertical(bool down, uint16_t& end) {
    if (lines_ == 1) return end = down ? KEY_DOWN : KEY_UP, true;
    const size_t line = (pos_ - std::min(pos_, win_)) / width_;
    if (down) {
      if (pos_ + width_ > max_) return end = KEY_DOWN, true;
      if (line + 1 >= lines_) {
        if (win_ + window_ >= max_) return end = KEY_DOWN, true;
        // The last scroll may be shorter than a line, so the window stays within max_: with width
        // 10, limit 35 and a 20-cell window at 10, it moves by 5.
        win_ += std::min(width_, max_ - (win_ + window_));
      }
      pos_ += width_;
    } else {
      if (pos_ < width_) {
        if (win_ == 0) return end = KEY_UP, true;
        pos_ = 0;
        win_ = 0;
        return false;
      }
      if (line == 0) {
        if (win_ == 0) return end = KEY_UP, true;
        win_ -= std::min(width_, win_);
      }
      pos_ -= width_;
    }
    keep_visible();
    return false;
  }

  bool bell() {
    beep(e_);
    return false;
  }

  // Scrolls by the least that shows the cursor. At max_ the cursor may stand one cell past the
  // window, so with limit 30 and a 20-cell window at 10, position 30 does not scroll.
  void keep_visible() {
    if (pos_ < win_) win_ = pos_;
    if (pos_ < max_ && pos_ >= win_ + window_) win_ = pos_ - window_ + 1;
    if (pos_ == max_ && pos_ > win_ + window_) win_ = pos_ - window_;
  }

  // Each edit of text_ must be followed by this call; on_differs runs only when the answer flips,
  // not at every key.
  void changed() {
    const bool now = text_ != start_;
    if (now != differs_) {
      differs_ = now;
      if (s_.on_differs) s_.on_differs(now);
    }
  }

  void draw() {
    draw_field_text(e_, s_.box, text_, win_, edit_attr_, window_);
    size_t cell = pos_ - std::min(pos_, win_);
    int extra = 0;
    if (cell >= window_ && window_ > 0) {  // after the last cell: the cursor stands just past it
      cell = window_ - 1;
      extra = 1;
    }
    set_cursor(e_, s_.box.top + int(cell / width_), s_.box.left + int(cell % width_) + extra);
  }

  Engine& e_;
  const FieldEditSpec& s_;
  std::string start_, text_;
  size_t width_ = 1, lines_ = 1, max_ = 1, window_ = 1;
  size_t pos_ = 0, win_ = 0;
  uint8_t edit_attr_ = 0x07;
  bool differs_ = false;
};

}  // namespace

// A one-line form field of width 10 on a TEXT column of length 30 takes 10 characters, while the
// same field in the grid takes 30 and scrolls.
size_t field_max_length(const FieldTarget& t, const FieldBox& box, EditMode mode) {
  const size_t width = size_t(std::max(1, box.width));
  size_t n = 0;
  if (t.variable && is_text_type(int16_t(t.type))) n = kMaxFieldText;
  else if (t.type == T_TEXT) n = size_t(std::max(0, t.column_length));
  else if (t.type == T_NOTE) n = t.note_room;
  else n = width;
  n = std::min(n, kMaxFieldText);
  if (mode == EditMode::Form && box.lines <= 1) n = std::min(n, width);
  return std::max<size_t>(n, 1);
}

std::string field_start_text(Engine& e, const uint8_t* value, bool null_as_blanks) {
  if (!value) return null_as_blanks ? "" : e.values.null_text;
  if (is_null(value)) return null_as_blanks ? "" : e.values.null_text;
  if (is_text_type(value_type(value))) return std::string(trim_right(text_view(value)));  // a column's blank fill
  return format_value(e, value);
}

bool read_field_value(Engine& e, std::string_view text, int type, std::vector<uint8_t>& out) {
  if (type < T_INTEGER || type > T_NOTE) return false;
  const std::string_view t = trim_right(text);
  if (t.empty() || (t.size() <= 4 && is_null_text(e, t))) {
    put_null(type, out);
    return true;
  }
  if (is_text_type(int16_t(type))) {
    const std::string_view chars = t.substr(0, kMaxFieldText);
    out.assign(2 + text_payload_size(chars.size()), 0);
    wr16(out.data(), uint16_t(type));
    wr16(out.data() + 2, uint16_t(chars.size()));
    std::copy(chars.begin(), chars.end(), out.begin() + 4);
    return true;
  }
  const std::string_view s = trim(t);
  // read_as gets 8 payload bytes to write into; the buffer is cut to the type's width, at least 4
  // bytes, once the text has been accepted.
  out.assign(2 + 8, 0);
  wr16(out.data(), uint16_t(type));
  // "7" gives 7 * 3600 = 25200 seconds, and "24" is refused. The text cannot be empty here,
  // because an empty one has already become null, so std::stoi has digits to read.
  if (type == T_TIME && s.size() <= 2 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const int hour = std::stoi(std::string(s));
    if (hour > 23) return false;
    wr32(out.data() + 2, uint32_t(hour * 3600));
    out.resize(2 + 4);
    return true;
  }
  const ReadResult r = read_as(e, s, int16_t(type), out.data() + 2);
  if (!r.accepted()) return false;
  out.resize(2 + std::max<size_t>(fixed_width(int16_t(type)), 4));
  return true;
}

std::string field_type_error(int type) {
  static const char* const words[] = {"", "INTEGER", "REAL", "TEXT", "DATE", "TIME", "CURRENCY", "DOUBLE", "NOTE"};
  const char* word = type >= 1 && type <= 8 ? words[type] : "";
  return std::string("-ERROR- Field should be Valid ") + word + " type, [F5] reset";
}

void draw_field_text(Engine& e, const FieldBox& box, std::string_view text, size_t offset, uint8_t attr,
                     size_t cells) {
  const size_t width = size_t(std::max(1, box.width));
  const size_t total = width * size_t(std::max(1, box.lines));
  if (cells == 0 || cells > total) cells = total;
  for (size_t line = 0; line * width < cells; ++line) {
    const size_t from = offset + line * width;
    const size_t n = std::min(width, cells - line * width);
    // The test keeps substr from throwing when a line starts beyond the end of the text; such a
    // line is drawn as blanks.
    std::string part = from < text.size() ? std::string(text.substr(from, n)) : std::string();
    part.resize(n, ' ');
    put_cells(e, box.top + int(line), box.left, part, attr);
  }
}

FieldEditResult edit_field(Engine& e, const FieldEditSpec& spec, std::string_view start, const PromptLine& prompt) {
  Editor editor(e, spec, start);
  return editor.run(prompt);
}

}  // namespace zent
