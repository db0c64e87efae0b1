/*
 * Brings an application up and runs it to its end. Start-up goes from the operating system layer
 * through trace, console and block directory to the value store, the messages and the code area,
 * and finally sets up call frame 0; each step relies on earlier ones. A step that fails throws
 * StartupFailure or ends the program itself. The run loop then executes from the restart point,
 * again after every RestartRequest, until ProgramEnd carries the exit code out.
 */
#include "engine/startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/end_reports.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/ctrl_break.h"
#include "platform/read_file.h"
#include "values/store_init.h"
#include "values/temp_area.h"
#include "values/variables.h"
#include "vm/interp.h"
#include "vm/trace.h"

namespace zent {

namespace {

// The default gives way to a larger block: with a largest block of 600000 bytes and no option,
// 600000 are allocated.
constexpr uint32_t kDefaultCodeArea = 512 * 1024;

// Carries the reason from a failed start-up step to run_program. An empty message means that the
// failure has been reported already.
struct StartupFailure {
  std::string message;
};


uint64_t file_size(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

// A regular file opened for reading, or -1 with `reason` (a directory, a FIFO or a device is
// no code file).
int open_read_only(const std::string& path, std::string& reason) {
  if (path.empty()) {
    reason = "no file name";
    return -1;
  }
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type is then checked on the descriptor, so the
  // file tested is the file opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

// The answer to "Enter new file spec:" (the line editor, at column 0 of the cursor row),
// trimmed of spaces.
std::string ask_file_spec(Engine& e) {
  const std::string answer = read_line(e, "Enter new file spec:", e.console.row, 0, -1, 0);
  // An answer of blanks alone becomes an empty path, which open_read_only refuses as "no file
  // name".
  const size_t a = answer.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return answer.substr(a, answer.find_last_not_of(' ') - a + 1);
}

// Tries the name derived from PROGRAM, then asks once for another. The answer is used as typed,
// with no extension added and no search ignoring case. A second failure leaves through
// program_exit, which throws, so code_fd is valid whenever this returns.
void open_code_file(Engine& e) {
  ProgramImage& im = e.image;
  const std::string tried = with_extension(e.opts.program, ".OVL");
  std::string path = find_file_nocase(tried);
  std::string reason;
  im.code_fd = open_read_only(path, reason);
  if (im.code_fd < 0) {
    e.console.end_note += "zent: " + path + ": " + reason + "\n";
    put_text(e, "Cannot find overlay file : " + tried);
    new_line(e);
    path = ask_file_spec(e);
    im.code_fd = open_read_only(path, reason);
    if (im.code_fd < 0) {
      e.console.end_note += "zent: " + (path.empty() ? std::string("(no name)") : path) + ": " + reason + "\n";
      put_text(e, "Cannot open file : " + path);
      new_line(e);
      program_exit(e, 1);
    }
  }
  im.code_path = path;
}

std::vector<uint8_t> read_directory_file(const Engine& e, std::string& path) {
  // Set before the read, so that the caller and the error text can both name the file.
  path = find_file_nocase(with_extension(e.opts.program, ".DIR"));
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!read_regular_file(path, bytes, reason)) throw StartupFailure{"cannot read the block directory " + path + ": " + reason};
  return bytes;
}

void load_directory(Engine& e) {
  std::string path;
  const std::vector<uint8_t> bytes = read_directory_file(e, path);
  std::string error;
  // The code file is not open yet, so its size is taken as unlimited here;
  // validate_against_code_file repeats the parse with the real size.
  if (!parse_block_dir(bytes, std::numeric_limits<uint64_t>::max(), e.image.dir, error))
    throw StartupFailure{"bad block directory " + path + ": " + error};
  // Only the low seven bits decide: 0x01 or 0x81 means that blocks are read from the file while
  // running, 0x00 or 0x80 that they are resident.
  e.image.from_file = (e.image.dir.header.code_mode & 0x7F) != 0;
}

// Checks every block against the code file that was actually opened.
void validate_against_code_file(Engine& e) {
  std::string error, path;
  // Parsed into a scratch directory, so the one in e.image stays as load_directory left it.
  BlockDir check;
  const std::vector<uint8_t> bytes = read_directory_file(e, path);
  if (!parse_block_dir(bytes, file_size(e.image.code_fd), check, error))
    throw StartupFailure{"the block directory does not fit the code file " + e.image.code_path + ": " + error};
}

// A leading "!" is a switch and takes no number: the arguments !, a, b give %1-0 = a, %2-0 = b and
// #ARGC = 2.
void set_command_line_variables(Engine& e) {
  var_set_text(e, "%0-0", e.opts.program);
  size_t first = 0;
  if (!e.opts.args.empty() && e.opts.args[0] == "!") {
    e.opts.snow_safe = true;  // retrace-safe writes: nothing to wait for on a terminal
    first = 1;
  }
  int k = 0;
  for (size_t i = first; i < e.opts.args.size(); ++i)
    var_set_text(e, "%" + std::to_string(++k) + "-0", e.opts.args[i]);
  var_set_integer(e, "#ARGC", k);
}

void os_startup(Engine& e) {
  const std::string err = os_init(e.os, e.opts.drives);
  if (!err.empty()) throw StartupFailure{err};
  os_install_break(e.os);
  os_install_end_signals(e.os);
}

void start(Engine& e) {
  os_startup(e);
  if (!open_trace(e)) throw StartupFailure{"cannot create the trace file " + e.opts.trace_file};
  // The console must be up before the steps below, which may print messages or ask for a file
  // name.
  if (!console_init(e)) throw StartupFailure{""};  // console_init has said why
  load_directory(e);
  const DirHeader& h = e.image.dir.header;
  // The store sizes come from the directory header, so the directory has to be loaded first.
  if (!values_init(e, store_sizes(h))) {
    put_text(e, "Not enough memory!");
    new_line(e);
    program_exit(e, 1);
  }
  messages_open(e, find_file_nocase(with_extension(e.opts.program, ".MSG")));
  const uint32_t granted = e.opts.code_area_size.value_or(std::max<uint32_t>(kDefaultCodeArea, h.max_block_size));
  // Can only happen with an explicit --code-area, since the default is never below the largest
  // block.
  if (granted < h.max_block_size) fatal_error(e, kFatalNoMemory);
  if (e.image.from_file) {
    if (!allocate_code_area(e, granted)) fatal_error(e, kFatalNoMemory);
    open_code_file(e);
    validate_against_code_file(e);
    load_block(e, 0, h.start_block_size, false);
  } else {
    // Resident blocks: the whole code file is the image.
    open_code_file(e);
    validate_against_code_file(e);
    const uint64_t size = file_size(e.image.code_fd);
    // The area takes the size of the file, not `granted`. The bound keeps the size at least 64
    // below the 32-bit limit, so the cast loses nothing.
    if (size > std::numeric_limits<uint32_t>::max() - 64 || !allocate_code_area(e, uint32_t(size)))
      fatal_error(e, kFatalNoMemory);
    // A short read counts as a failure, since part of the image would be missing.
    if (::pread(e.image.code_fd, e.image.area, size, 0) != ssize_t(size)) fatal_error(e, kFatalNoMemory);
  }
  // Frame 0 stands for the start block, which both branches have placed at code_base.
  CallFrame& f0 = e.vm.frames[0];
  f0.blk_offset = 0;
  f0.blk_size = h.start_block_size;
  f0.blk_seg = e.image.code_base;
  f0.residency = LOADED;
  set_command_line_variables(e);
  f0.temp_mark = temp_mark(e);
  e.vm.expect_type[0] = kAnyType;
  // run_program enters here the first time and again after each restart request.
  e.vm.restart = code_at(e, e.image.code_base, h.start_block_size, 0);
}

}  // namespace

std::string with_extension(const std::string& program, const std::string& ext) {
  const size_t sep = program.find_last_of("/\\");
  // Cuts at the first dot of the file name, not the last: "/a.b/app.v1.exe" with ".OVL" gives
  // "/a.b/app.OVL". Dots in directory names do not count.
  const size_t dot = program.find('.', sep == std::string::npos ? 0 : sep + 1);
  if (dot == std::string::npos) return program + ext;
  return program.substr(0, dot) + ext;
}

std::string find_file_nocase(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  const size_t sep = path.find_last_of('/');
  // For a file directly under the root the "/" itself must stay, or the directory would be empty.
  const std::string dir = sep == std::string::npos ? "." : path.substr(0, sep == 0 ? 1 : sep);
  const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return path;
  // Without a match the path comes back unchanged, so the caller's open fails under the name that
  // was asked for.
  std::string found = path;
  // Only the last path component is matched ignoring case. If several entries match, the first one
  // readdir delivers wins, and that order is not defined.
  while (dirent* ent = ::readdir(d)) {
    if (::strcasecmp(ent->d_name, name.c_str()) == 0) {
      found = (sep == std::string::npos ? "" : path.substr(0, sep + 1)) + ent->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The inner try turns a StartupFailure into program_exit; the ProgramEnd thrown from that handler
// is caught by the outer try, as is one from the run loop.
int run_program(Engine& e) {
  try {
    try {
      start(e);
    } catch (const StartupFailure& f) {
      // Said once the terminal is given back, so that it stays on the screen.
      if (!f.message.empty()) e.console.end_note += "zent: " + f.message + "\n";
      program_exit(e, 1);
    }
    for (;;) {
      try {
        // A restart throws out of nested calls, so the machine's call state is cleared before each
        // run. cmd_busy matters as well: while it is set, end_if_signalled does not act. The
        // variables are not reset here.
        e.vm.depth = 0;
        e.vm.param_level = 0;
        e.vm.call_code_depth = 0;
        e.vm.cmd_busy = false;
        e.vm.stack.clear();
        e.vm.stack_base = 0;
        run_code(e, e.vm.restart);
        // Does not return: it throws ProgramEnd, so the loop repeats only through RestartRequest.
        normal_end(e);
      } catch (const RestartRequest&) {
        continue;
      }
    }
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  }
}

}  // namespace zent
