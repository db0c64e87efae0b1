// SIGINT as Ctrl-Break.
#include "platform/ctrl_break.h"

#include <csignal>
#include <iterator>

namespace zent {

namespace {

// The one process-wide state: what a signal handler may touch is a volatile sig_atomic_t.
volatile std::sig_atomic_t g_break_signal = 0;

void on_sigint(int) { g_break_signal = 1; }

volatile std::sig_atomic_t g_end_signal = 0;
void (*volatile g_forced_end_hook)() = nullptr;

void on_end_signal(int sig) {
  // The first signal is only recorded. A second one, of either kind, goes on to the forced end.
  if (g_end_signal == 0) {
    g_end_signal = sig;
    return;
  }
  if (g_forced_end_hook) g_forced_end_hook();
  // With the default action back, the raised signal ends the process under its own number. It is
  // blocked while its handler runs, so it strikes on return.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The position in this list is also the index into saved_end_signals, for saving and restoring
// alike.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

}  // namespace

bool os_install_break(Os& os) {
  // A second sigaction would save our own handler as the previous one, and the restore would then
  // put that back.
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

bool os_install_end_signals(Os& os) {
  if (os.end_handlers_installed) return true;
  for (size_t i = 0; i < std::size(kEndSignals); ++i) {
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    if (sigaction(kEndSignals[i], &sa, &os.saved_end_signals[i]) != 0) return false;
  }
  os.end_handlers_installed = true;
  return true;
}

void os_restore_end_signals(Os& os) {
  if (!os.end_handlers_installed) return;
  for (size_t i = 0; i < std::size(kEndSignals); ++i) sigaction(kEndSignals[i], &os.saved_end_signals[i], nullptr);
  os.end_handlers_installed = false;
}

int os_end_signal(const Os&) { return g_end_signal; }

void os_set_forced_end_hook(void (*hook)()) { g_forced_end_hook = hook; }

void os_raise_break(Os& os) { os.break_pending = true; }

bool os_break_pending(const Os& os) { return os.break_pending || g_break_signal != 0; }

bool os_take_break(Os& os) {
  // The process-wide flag is cleared before the result is formed; several SIGINTs since the last
  // call count as one break.
  if (g_break_signal) {
    g_break_signal = 0;
    os.break_pending = true;
  }
  bool pending = os.break_pending;
  os.break_pending = false;
  return pending;
}

}  // namespace zent
