// zent: runs a compiled application.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/cli.h"
#include "engine/engine.h"
#include "engine/startup.h"

int main(int argc, char** argv) {
  // The program name stays in the list here, as the first element.
  std::vector<std::string> args(argv, argv + argc);
  auto engine = std::make_unique<zent::Engine>();
  // The options are written straight into the engine, so it has to exist before parsing. getenv
  // gives null when ZENT_OPTIONS is not set.
  const zent::CliResult r = zent::parse_command_line(args, std::getenv("ZENT_OPTIONS"), engine->opts);
  switch (r.kind) {
    case zent::CliResult::Help:
      std::fputs(zent::usage_text().c_str(), stdout);
      return 0;
    case zent::CliResult::Version:
      std::printf("zent %s\n", ZENT_VERSION);
      return 0;
    // Bad usage ends with 2, a file problem with 1.
    case zent::CliResult::Error:
      std::fprintf(stderr, "zent: %s (zent --help shows the usage)\n", r.message.c_str());
      return 2;
    case zent::CliResult::FileError:
      std::fprintf(stderr, "zent: %s\n", r.message.c_str());
      return 1;
    case zent::CliResult::Run:
      break;
  }
  return zent::run_program(*engine);
}
