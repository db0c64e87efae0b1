// Runs assembled applications through the real zasm and zent binaries.
#pragma once
#include <string>
#include <vector>

namespace zent::e2e {

struct RunResult {
  int exit_code = -1;
  std::string out;     // stdout
  std::string err;     // stderr
  std::string screen;  // --screen dump
  std::string vars;    // --vars dump
};

// A scratch directory removed at the end of the test.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) const;
  std::string read(const std::string& name) const;

 private:
  std::string dir_;
};

// Runs a program with arguments, no shell; captures output. `stdin_text` feeds stdin.
RunResult run_command(const std::vector<std::string>& argv, const std::string& cwd = "");

// Assembles `source` into <dir>/APP.{OVL,DIR}; an assembler error fails the test.
std::string assemble(const Scratch& s, const std::string& source, const std::string& stem = "APP");

// Runs zent on the stem with --headless, --screen and --vars, plus `options` and `args`.
RunResult run_zent(const Scratch& s, const std::string& stem, const std::vector<std::string>& options,
                   const std::vector<std::string>& args = {});

// The value line of variable `name` in a --vars dump, or "" when absent.
std::string var_line(const RunResult& r, const std::string& name);

}  // namespace zent::e2e
