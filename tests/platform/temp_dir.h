// A temporary directory under /tmp, removed with everything in it.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zent::test {

// Gives a test its own directory for as long as the object lives and turns relative names into
// full paths inside it. The helpers that make files or directories return the full path, ready to
// hand to the code under test. Copying is disabled because two owners would both remove the same
// tree.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/zent-platform-XXXXXX";
    const char* made = mkdtemp(tmpl);
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Makes a file (and its directories) with the given contents.
  std::string put(const std::string& rel, const std::string& contents = "") const {
    std::string p = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The stream is a temporary, so it is flushed and closed before the path is returned.
    std::ofstream(p, std::ios::binary) << contents;
    return p;
  }
  std::string mkdir(const std::string& rel) const {
    std::string p = *this / rel;
    std::filesystem::create_directories(p);
    return p;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(*this / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(*this / rel); }

 private:
  std::string path_;
};

}  // namespace zent::test
