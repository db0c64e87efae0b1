// zasm SOURCE [-o STEM]: assembles SOURCE into STEM.OVL and STEM.DIR.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm/assembler.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: zasm SOURCE [-o STEM]   (writes STEM.OVL and STEM.DIR)\n");
  return 1;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  f.close();
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::string source_path, stem;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o") {
      if (++i >= argc) return usage();
      stem = argv[i];
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (source_path.empty()) {
      source_path = a;
    } else {
      return usage();
    }
  }
  if (source_path.empty()) return usage();
  if (stem.empty()) {
    stem = source_path;
    const size_t slash = stem.find_last_of('/');
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
  }

  std::ifstream in(source_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zasm: cannot read %s\n", source_path.c_str());
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  zent::AsmOutput out;
  zent::AsmDiagnostic diag;
  if (!zent::assemble(text, out, diag)) {
    std::fprintf(stderr, "%s:%d: %s\n", source_path.c_str(), diag.line, diag.message.c_str());
    return 1;
  }
  for (const auto& [ext, bytes] : {std::pair{".OVL", &out.code}, std::pair{".DIR", &out.dir}}) {
    if (!write_file(stem + ext, *bytes)) {
      std::fprintf(stderr, "zasm: cannot write %s%s\n", stem.c_str(), ext);
      return 1;
    }
  }
  return 0;
}
