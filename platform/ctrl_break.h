// Ctrl-Break: SIGINT only sets a flag; the keyboard layer takes it and reports it as [ESC].
//
// The flag a signal handler sets must be process-wide: a `volatile sig_atomic_t` is the one thing a
// handler may safely touch, and it is the one process-wide state of the engine. os_take_break moves
// it into the Os that polls, so with two engines in one process a SIGINT goes to whichever polls
// first. The terminal back-end reads Ctrl-C raw (no SIGINT) and calls os_raise_break itself.
#pragma once
#include "platform/os.h"

namespace zent {

// Installs the SIGINT handler (SA_RESTART, so other system calls are not cut short) and keeps the
// previous disposition in os. False when sigaction refuses. Installing twice is harmless.
bool os_install_break(Os& os);
// Puts back the disposition saved by os_install_break (nothing when not installed).
void os_restore_break(Os& os);

// SIGTERM and SIGHUP (a dropped ssh connection) ask the program to end in order: the handler
// only records the signal (without SA_RESTART, so a read waiting for keys returns) and the
// engine ends at its next safe point. A second one while the first is pending ends the process
// at once, after the hook below (the terminal's restore) has run. False when sigaction refuses.
bool os_install_end_signals(Os& os);
void os_restore_end_signals(Os& os);
// The signal that asked for the end, or 0.
int os_end_signal(const Os& os);
// Run by a forced end inside the signal handler: must be async-signal-safe.
void os_set_forced_end_hook(void (*hook)());

// A Ctrl-Break seen by other means (a raw Ctrl-C key).
void os_raise_break(Os& os);
// True when a Ctrl-Break is pending, without taking it.
bool os_break_pending(const Os& os);
// Reads and clears the Ctrl-Break flag.
bool os_take_break(Os& os);

}  // namespace zent
