// The ways control leaves the normal flow: ending the program, aborting an invocation,
// restarting the dispatch loop after a transfer of control. Each is an exception so that
// RAII owners release what they hold while the stack unwinds.
#pragma once
#include <string>

namespace zent {

struct Engine;

// Ends the program with an exit code; caught at the top by the start-up code, which has
// already done the orderly part (output file flushed, database closed) before throwing.
struct ProgramEnd {
  int exit_code;
};

// Ends the innermost guarded invocation (call_code) with result 0 (kind 1) or 100 (kind 2).
struct AbortInvocation {
  int kind;
};

// Jumps back to the restart point: the dispatch loop starts again at the stored address.
struct RestartRequest {};

// pending_error = number; the last call before the statement end wins.
void set_error(Engine& e, int number);

// Shows message 30000 + n as fatal and ends the program with exit code 1.
[[noreturn]] void fatal_error(Engine& e, int n);

// Prints "Assertion failed: <check>, file <source>, line <line>" on stderr; exit code 3.
[[noreturn]] void assertion_failed(Engine& e, const char* check, const char* source, int line);

// The normal end: database and output file closed, exit code 0.
[[noreturn]] void normal_end(Engine& e);

// The one way out: releases what the program holds and ends with `code`.
[[noreturn]] void program_exit(Engine& e, int code);

}  // namespace zent

namespace zent {
// Ends the program in order (output file flushed and closed, database closed) with `code`.
[[noreturn]] void orderly_end(Engine& e, int code);

// The exit code after an orderly end asked for by a signal: 128 + its number, as a shell
// reports a process the signal ended.
constexpr int kSignalExitBase = 128;
// At a safe point (no command running): when SIGTERM or SIGHUP asked for the end, ends the
// program in order, saying so on stderr once the terminal is given back.
void end_if_signalled(Engine& e);
}  // namespace zent
