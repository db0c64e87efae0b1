// zdis STEM: prints the assembler source of STEM.DIR and STEM.OVL.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm/disassembler.h"

namespace {

bool read_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool ends_with_ci(const std::string& s, const char* ext) {
  const std::string e = ext;
  if (s.size() < e.size()) return false;
  for (size_t i = 0; i < e.size(); ++i) {
    char c = s[s.size() - e.size() + i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c != e[i]) return false;
  }
  return true;
}

// STEM.EXT, or STEM.ext when only the lower-case name exists.
bool read_part(const std::string& stem, const char* ext, std::vector<uint8_t>& out, std::string& tried) {
  tried = stem + ext;
  if (read_file(tried, out)) return true;
  std::string low = ext;
  for (char& c : low) if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return read_file(stem + low, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: zdis STEM   (reads STEM.DIR and STEM.OVL, prints the source)\n");
    return argc == 2 ? 0 : 1;
  }
  std::string stem = argv[1];
  if (ends_with_ci(stem, ".DIR") || ends_with_ci(stem, ".OVL")) stem.resize(stem.size() - 4);

  std::vector<uint8_t> dir, code;
  std::string tried;
  if (!read_part(stem, ".DIR", dir, tried) || !read_part(stem, ".OVL", code, tried)) {
    std::fprintf(stderr, "zdis: cannot read %s\n", tried.c_str());
    return 1;
  }
  std::string source, error, warning;
  if (!zent::disassemble(dir, code, source, error, warning)) {
    std::fprintf(stderr, "zdis: %s.DIR: %s\n", stem.c_str(), error.c_str());
    return 1;
  }
  std::fwrite(source.data(), 1, source.size(), stdout);
  if (!warning.empty()) std::fprintf(stderr, "zdis: warning: %s\n", warning.c_str());
  return 0;
}
