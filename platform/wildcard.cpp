// DOS 8.3 wildcard matching and rename templates.
#include "platform/wildcard.h"

#include <utility>

namespace zent {

namespace {

char up(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Base and extension, split at the last dot; a leading dot belongs to the base.
std::pair<std::string_view, std::string_view> split(std::string_view name) {
  if (name == "." || name == "..") return {name, {}};
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// One field: '?' matches a character or the end, '*' the rest. Past either end a field reads as
// blanks, as in the fixed-width fields of DOS.
bool match_field(std::string_view pat, std::string_view name) {
  for (size_t k = 0;; ++k) {
    if (k >= pat.size() && k >= name.size()) return true;
    char p = k < pat.size() ? pat[k] : ' ';
    char n = k < name.size() ? name[k] : ' ';
    if (p == '*') return true;
    if (p == '?') continue;
    if (up(p) != up(n)) return false;
  }
}

std::string apply_field(std::string_view pat, std::string_view old) {
  std::string out;
  for (size_t k = 0; k < pat.size(); ++k) {
    char p = pat[k];
    if (p == '*') {
      if (k < old.size()) out.append(old.substr(k));
      break;
    }
    if (p == '?') {
      if (k < old.size()) out += old[k];
    } else {
      out += p;
    }
  }
  return out;
}

}  // namespace

bool is_dos_83(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  if (name.find('.', dot + 1) != std::string_view::npos) return false;
  size_t ext = name.size() - dot - 1;
  return dot <= 8 && ext >= 1 && ext <= 3;
}

bool dos_match(std::string_view pattern, std::string_view name) {
  auto [pb, pe] = split(pattern);
  auto [nb, ne] = split(name);
  if (is_dos_83(name)) {
    pb = pb.substr(0, 8);
    pe = pe.substr(0, 3);
  }
  return match_field(pb, nb) && match_field(pe, ne);
}

std::string dos_apply_template(std::string_view pattern, std::string_view old_name) {
  auto [pb, pe] = split(pattern);
  auto [ob, oe] = split(old_name);
  if (is_dos_83(old_name)) {
    pb = pb.substr(0, 8);
    pe = pe.substr(0, 3);
  }
  std::string out = apply_field(pb, ob);
  std::string ext = apply_field(pe, oe);
  if (!ext.empty()) out += "." + ext;
  return out;
}

}  // namespace zent
