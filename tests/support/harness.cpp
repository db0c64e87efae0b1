/*
 * Carries one end-to-end run: source text is written to a scratch directory, assembled there by
 * zasm, and the result is run by zent in the same directory. Both programs go through run_command,
 * which forks, collects stdout and stderr through pipes and turns the way the child ended into one
 * exit code. The screen and variable dumps come back as files in the scratch directory and are
 * read after zent has ended. assemble must therefore come before run_zent, with the same Scratch
 * and stem.
 */
#include "tests/support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

namespace zent::e2e {

Scratch::Scratch() {
  char tmpl[] = "/tmp/zent-e2e-XXXXXX";
  const char* d = ::mkdtemp(tmpl);
  // When mkdtemp fails, dir_ stays empty, and the destructor then removes nothing.
  if (d) dir_ = d;
}

Scratch::~Scratch() {
  // With an error code remove_all reports a failure there instead of throwing out of a destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

void Scratch::write(const std::string& name, const std::string& text) const {
  std::ofstream(path(name), std::ios::binary) << text;
}

std::string Scratch::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

RunResult run_command(const std::vector<std::string>& argv, const std::string& cwd) {
  RunResult r;
  int out_pipe[2], err_pipe[2];
  // No child was started; exit_code keeps its initial -1.
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // The directory changes before execv, so a relative program path would be looked up in `cwd`.
    // Exit code 127 stands for a failed chdir as well as a failed execv.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // Both pipes are polled together: reading one to its end first could block forever while the
  // child waits on the other, full one.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0) {
    // The 60 seconds are for one wait without output, not for the whole run.
    if (::poll(fds, 2, 60000) <= 0) break;  // a hung child fails the test below
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, and the loop below closes only the others.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  // A descriptor is still open here only if poll gave up; the child is killed so that waitpid can
  // return.
  for (auto& f : fds)
    if (f.fd >= 0) {
      ::kill(pid, SIGKILL);
      ::close(f.fd);
    }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is 128 plus its number, so a child killed for hanging gives 128 + 9 = 137.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::string assemble(const Scratch& s, const std::string& source, const std::string& stem) {
  s.write(stem + ".zas", source);
  const RunResult r = run_command({std::string(ZENT_BIN_DIR) + "/zasm", s.path(stem + ".zas"), "-o", s.path(stem)});
  EXPECT_EQ(r.exit_code, 0) << "zasm failed:\n" << r.err << r.out;
  return s.path(stem);
}

RunResult run_zent(const Scratch& s, const std::string& stem, const std::vector<std::string>& options,
                   const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(ZENT_BIN_DIR) + "/zent", "--headless", "--screen",
                                   s.path("screen.txt"), "--vars", s.path("vars.txt")};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(s.path(stem));
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r = run_command(argv, s.dir());
  r.screen = s.read("screen.txt");
  r.vars = s.read("vars.txt");
  return r;
}

std::string var_line(const RunResult& r, const std::string& name) {
  std::istringstream in(r.vars);
  std::string line;
  while (std::getline(in, line)) {
    // The blank belongs to the match: looking for A must not find the line of AB.
    if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
  }
  return "";
}

}  // namespace zent::e2e
