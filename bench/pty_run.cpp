// Runs a command in a pseudo-terminal of 80 x 25 that this program opens itself, reads and
// drops everything the command draws, and exits with the command's exit code. The benchmark
// runs the interpreter through it to measure what a program costs in a real terminal.
//   bench_pty command [args...]
#include <pty.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_pty command [args...]\n");
    return 2;
  }
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("bench_pty: forkpty");
    return 2;
  }
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    if (!getenv("LANG")) setenv("LANG", "C.UTF-8", 1);
    execvp(argv[1], argv + 1);
    std::perror("bench_pty: exec");
    _exit(127);
  }
  char buf[65536];
  for (;;) {
    struct pollfd p {master, POLLIN, 0};
    const int n = poll(&p, 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const ssize_t got = read(master, buf, sizeof buf);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    break;  // EOF or EIO: the command closed the terminal
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
