/*
 * Turns the words of a command line into an Options record and a CliResult that says whether to
 * run, show a text or report an error. Both forms share one option parser, which walks a word list
 * and leaves its index on the first word that is no option. In the direct form that word is
 * PROGRAM and the rest belong to the application; in the link form the list comes from the
 * environment text and a leftover word is an error. Options are stored as they are met, so `out`
 * may be partly filled when the result is not Run.
 */
#include "engine/cli.h"

#include <cerrno>
#include <cstdlib>

#include "platform/read_file.h"

#include "security/scramble.h"

namespace zent {

namespace {

// Splits an options text on blanks; double quotes group words.
std::vector<std::string> split_words(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::string cur;
  // in_word is kept apart from cur so that a pair of quotes with nothing between them still yields
  // an empty word. Quotes may also sit inside a word: a"b c"d gives the single word ab cd.
  bool in_word = false, quoted = false;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) out.push_back(cur);
      cur.clear();
      in_word = false;
    } else {
      cur.push_back(c);
      in_word = true;
    }
  }
  // The last word has no blank after it. A quote left open ends here too, with the blanks it
  // swallowed kept in the word.
  if (in_word) out.push_back(cur);
  return out;
}


// Parses options from `args` starting at `i`; stops at the first word not beginning with "--".
CliResult parse_options(const std::vector<std::string>& args, size_t& i, Options& o) {
  // Takes the next word whatever it looks like, even one that begins with "--". It moves `i` onto
  // that word, and the loop's own ++i then steps past it.
  auto value = [&](const std::string& opt, std::string& dst) -> bool {
    if (i + 1 >= args.size()) return false;
    dst = args[++i];
    (void)opt;
    return true;
  };
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // rfind with position 0 tests the start of the word alone. A bare "--" passes this test and
    // ends as an unknown option; it does not close the option list.
    if (a.rfind("--", 0) != 0) break;
    std::string v;
    if (a == "--help") return {CliResult::Help, {}};
    if (a == "--version") return {CliResult::Version, {}};
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--keys") {
      if (!value(a, o.keys)) return {CliResult::Error, "--keys needs a key script"};
      // A flag of its own, because an empty key script is still a script that was given.
      o.keys_given = true;
    } else if (a == "--keys-file") {
      if (!value(a, v)) return {CliResult::Error, "--keys-file needs a file name"};
      std::string reason;
      // FileError, not Error: the usage is right, but the file it names cannot be read.
      if (!read_regular_file(v, o.keys, reason))
        return {CliResult::FileError, "cannot read the key script " + v + ": " + reason};
      o.keys_given = true;
    } else if (a == "--screen") {
      if (!value(a, o.screen_file)) return {CliResult::Error, "--screen needs a file name"};
    } else if (a == "--printer") {
      if (!value(a, o.printer_file)) return {CliResult::Error, "--printer needs a file name"};
    } else if (a == "--vars") {
      if (!value(a, o.vars_file)) return {CliResult::Error, "--vars needs a file name"};
    } else if (a == "--trace") {
      if (!value(a, o.trace_file)) return {CliResult::Error, "--trace needs a file name"};
    } else if (a == "--drive") {
      // Three characters are the least that hold a letter, the "=" and a directory. "c=/srv/data"
      // is stored as the pair 'C' and "/srv/data"; a letter given twice is stored twice.
      if (!value(a, v) || v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0])))
        return {CliResult::Error, "--drive needs L=DIR"};
      o.drives.emplace_back(char(std::toupper(static_cast<unsigned char>(v[0]))), v.substr(2));
    } else if (a == "--no-lock-repair") {
      o.lock_repair = false;
    } else if (a == "--code-area") {
      if (!value(a, v)) return {CliResult::Error, "--code-area needs a size in bytes"};
      // strtoul sets errno on overflow but does not clear it on success, so an old value would
      // look like a failure here.
      errno = 0;
      char* end = nullptr;
      const unsigned long n = std::strtoul(v.c_str(), &end, 10);
      // "64k" fails because parsing stops at the k. An empty word gives 0 and falls under the
      // lower bound; "-1" wraps to a huge number and exceeds the upper one.
      if (errno || !end || *end || n < 64 || n > 16u * 1024 * 1024)
        return {CliResult::Error, "--code-area needs a size between 64 bytes and 16 MiB"};
      o.code_area_size = uint32_t(n);
    } else if (a == "--password-key") {
      if (!value(a, v)) return {CliResult::Error, "--password-key needs eight hexadecimal words W0,...,W7"};
      o.password_key = parse_password_key(v);
      // The empty result must be refused here: left in Options it would mean that no key was
      // given.
      if (!o.password_key) return {CliResult::Error, "--password-key needs eight hexadecimal words W0,...,W7"};
    } else {
      return {CliResult::Error, "unknown option " + a};
    }
  }
  return {CliResult::Run, {}};
}

std::string base_name(const std::string& path) {
  // A path without "/" is its own base name; "/usr/bin/zent" gives "zent".
  const size_t sep = path.find_last_of('/');
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

}  // namespace

CliResult parse_command_line(const std::vector<std::string>& argv, const char* env_options, Options& out) {
  if (argv.empty()) return {CliResult::Error, "no program name"};
  if (base_name(argv[0]) != "zent") {
    // A null text gives no words, and the parser then returns Run at once.
    std::vector<std::string> env = split_words(env_options);
    size_t i = 0;
    CliResult r = parse_options(env, i, out);
    if (r.kind != CliResult::Run) return r;
    // PROGRAM is already known from argv[0], so a plain word among the options has no meaning.
    if (i < env.size()) return {CliResult::Error, "ZENT_OPTIONS holds a word that is no option: " + env[i]};
    out.program = argv[0];
    // Copied unparsed: in the link form even words beginning with "--" go to the application.
    out.args.assign(argv.begin() + 1, argv.end());
    return r;
  }
  size_t i = 1;
  CliResult r = parse_options(argv, i, out);
  if (r.kind != CliResult::Run) return r;
  // The index ran off the end, so the words after the program name were options and their values.
  if (i >= argv.size()) return {CliResult::Error, "no PROGRAM given"};
  out.program = argv[i];
  // For zent --headless app --x the parser stops at i = 2: program is "app" and args holds "--x",
  // which is not read as an option.
  out.args.assign(argv.begin() + long(i) + 1, argv.end());
  return r;
}

std::string usage_text() {
  return "usage: zent [OPTIONS] PROGRAM [ARG...]\n"
         "Runs a compiled application: PROGRAM's stem finds its .DIR, .OVL and .MSG files.\n"
         "  --headless          no terminal: the screen lives in memory\n"
         "  --keys TEXT         the keyboard is this key script ([Enter], [ESC], [F1], [[ ...)\n"
         "  --keys-file FILE    the keyboard is the key script in FILE\n"
         "  --screen FILE       write the screen to FILE at every end\n"
         "  --printer FILE      the printer channel appends to FILE\n"
         "  --drive L=DIR       DOS drive L: is the host directory DIR (repeatable)\n"
         "  --vars FILE         write every variable to FILE at every end\n"
         "  --trace FILE        write each executed instruction to FILE\n"
         "  --code-area BYTES   size of the code area into which blocks are read\n"
         "  --password-key W0,...,W7\n"
         "                      key table of stored passwords: eight hexadecimal 16-bit words\n"
         "  --no-lock-repair    keep shared use counters and queue tickets that no live user\n"
         "                      marks (when users of other programs share the database)\n"
         "  --help, --version\n"
         "Ctrl-C is the application's Ctrl-Break: it reads as [ESC] and does not stop zent.\n"
         "SIGTERM (kill PID) or SIGHUP (a closed terminal or ssh connection) ends the program in\n"
         "order at its next statement: database and output file closed. A program that ignores\n"
         "[ESC] is stopped that way; a second SIGTERM ends it at once.\n"
         "Exit codes: 0 normal end, 1 fatal error or start-up failure, 2 bad usage, 3 assertion\n"
         "failure, 4 key script ran out, 128 + N ended in order by signal N (143 SIGTERM, 129 SIGHUP).\n";
}

}  // namespace zent
