// zmsg: builds the message file of an application from its text source.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/zmsg/msg_build.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::puts("usage: zmsg SOURCE OUTPUT.MSG\n"
              "Builds the message file (80-byte records in the order of the engine's message index)\n"
              "from lines \"NUMBER TEXT\"; see messages/zent.msgs.");
    return 0;
  }
  if (argc != 3) {
    std::fputs("usage: zmsg SOURCE OUTPUT.MSG\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zmsg: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<uint8_t> bytes;
  std::string errors;
  if (!zent::build_message_file(ss.str(), bytes, errors)) {
    std::string prefixed;
    size_t pos = 0;
    while (pos < errors.size()) {
      const size_t end = errors.find('\n', pos);
      prefixed += std::string(argv[1]) + ":" + errors.substr(pos, end - pos + 1);
      pos = end + 1;
    }
    std::fputs(prefixed.c_str(), stderr);
    return 1;
  }
  const std::string tmp = std::string(argv[2]) + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "zmsg: cannot write %s\n", argv[2]);
    std::remove(tmp.c_str());
    return 1;
  }
  if (std::rename(tmp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "zmsg: cannot write %s\n", argv[2]);
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
