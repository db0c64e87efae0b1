// SIGINT as Ctrl-Break.
#include "platform/ctrl_break.h"

#include <csignal>

namespace zent {

namespace {

// The one process-wide state: what a signal handler may touch is a volatile sig_atomic_t.
volatile std::sig_atomic_t g_break_signal = 0;

void on_sigint(int) { g_break_signal = 1; }

}  // namespace

bool os_install_break(Os& os) {
  if (os.break_handler_installed) return true;
  struct sigaction sa {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &sa, &os.saved_sigint) != 0) return false;
  os.break_handler_installed = true;
  return true;
}

void os_restore_break(Os& os) {
  if (!os.break_handler_installed) return;
  sigaction(SIGINT, &os.saved_sigint, nullptr);
  os.break_handler_installed = false;
}

void os_raise_break(Os& os) { os.break_pending = true; }

bool os_break_pending(const Os& os) { return os.break_pending || g_break_signal != 0; }

bool os_take_break(Os& os) {
  if (g_break_signal) {
    g_break_signal = 0;
    os.break_pending = true;
  }
  bool pending = os.break_pending;
  os.break_pending = false;
  return pending;
}

}  // namespace zent
