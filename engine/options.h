// Command-line options of the engine.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zent {

struct Options {
  std::string program;                 // PROGRAM: the stem finds .DIR, .OVL and .MSG
  std::vector<std::string> args;       // the application's arguments (argv[1...])
  std::vector<std::pair<char, std::string>> drives;  // --drive L=DIR
  std::string vars_file;               // --vars
  std::string trace_file;              // --trace
  std::string screen_file;             // --screen
  std::string printer_file;            // --printer
  std::string keys;                    // --keys / --keys-file contents
  bool keys_given = false;
  bool headless = false;
  bool snow_safe = false;              // first argument "!": retrace-safe screen writes
  std::optional<uint32_t> code_area_size;  // --code-area BYTES (tests force overlays)
  // --password-key W0,...,W7: the key table of stored passwords; none: the engine's own.
  std::optional<std::array<uint16_t, 8>> password_key;
  // --no-lock-repair: use counters and queue tickets nobody marks are left as they are (for
  // peers that take no markers).
  bool lock_repair = true;
};

}  // namespace zent
