/*
 * Ends the program through program_exit, which closes the reports and the console, removes
 * temporary files, restores the signal handling and then throws ProgramEnd. A call that ends the
 * program therefore never returns to its caller. The orderly ends close the database first; a
 * failed assertion does not.
 */
#include "core/errors.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "engine/end_reports.h"
#include "engine/engine.h"
#include "platform/ctrl_break.h"
#include "platform/temp_files.h"
#include "storage/catalog/catalog.h"

namespace zent {

void assertion_failed(Engine& e, const char* check, const char* source, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", check, source, line);
  program_exit(e, 3);
}

void orderly_end(Engine& e, int code) {
  close_database(e);  // the output file is closed by console_end in program_exit
  program_exit(e, code);
}

void end_if_signalled(Engine& e) {
  const int sig = os_end_signal(e.os);
  // No end while a command is busy, so that its work is not cut short midway.
  if (sig == 0 || e.vm.cmd_busy) return;
  e.console.end_note += std::string("zent: ended in order on ") + (sig == SIGHUP ? "SIGHUP" : "SIGTERM") + "\n";
  orderly_end(e, kSignalExitBase + sig);
}

void normal_end(Engine& e) { orderly_end(e, 0); }

void program_exit(Engine& e, int code) {
  close_load_block(e);
  write_end_reports(e);
  console_end(e);
  temp_files_remove_all(e.os);
  os_restore_break(e.os);
  os_restore_end_signals(e.os);
  throw ProgramEnd{code};
}

}  // namespace zent
