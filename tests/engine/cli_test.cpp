/*
 * Checks how a program path becomes the name of a companion file, and how the argument list is
 * divided between zent's own options and the application's arguments. parse_command_line fills an
 * Options and returns a CliResult whose kind tells whether to run, show help or the version, or
 * report an error. Its second argument is a string of further options, or nullptr for none.
 */
#include <gtest/gtest.h>

#include "engine/cli.h"
#include "engine/startup.h"

namespace zent {
namespace {

TEST(FileNameRule, ExtensionReplacedOrAppended) {
  struct Case {
    const char* program;
    const char* want;
  } cases[] = {
      {"ZENT", "ZENT.OVL"},
      {"ZENT.EXE", "ZENT.OVL"},
      {"apps/demo/DEMO", "apps/demo/DEMO.OVL"},
      {"my.dir/APP", "my.dir/APP.OVL"},        // the only dot is in a directory name
      {"C:\\PROG.D\\APP", "C:\\PROG.D\\APP.OVL"},
      {"/x/app.tar.gz", "/x/app.OVL"},          // everything from the first dot of the name on
  };
  for (const Case& c : cases) EXPECT_EQ(with_extension(c.program, ".OVL"), c.want) << c.program;
}

TEST(CommandLine, OptionsEndAtTheProgram) {
  Options o;
  const CliResult r = parse_command_line(
      {"/usr/bin/zent", "--headless", "--drive", "d=/tmp", "--vars", "v.txt", "APP", "--keys", "x"}, nullptr, o);
  ASSERT_EQ(r.kind, CliResult::Run) << r.message;
  EXPECT_TRUE(o.headless);
  ASSERT_EQ(o.drives.size(), 1u);
  // The letter was given as d and is stored in upper case.
  EXPECT_EQ(o.drives[0].first, 'D');
  EXPECT_EQ(o.drives[0].second, "/tmp");
  EXPECT_EQ(o.vars_file, "v.txt");
  EXPECT_EQ(o.program, "APP");
  EXPECT_EQ(o.args, (std::vector<std::string>{"--keys", "x"}));  // the application's own
  EXPECT_FALSE(o.keys_given);
}

TEST(CommandLine, LinkFormTakesOptionsFromTheEnvironment) {
  Options o;
  // Started under a name other than zent, argv[0] is itself the program and --headless is passed
  // on to the application. Quotes in the option string keep "[F1] x" together as one value.
  const CliResult r =
      parse_command_line({"/opt/app/ZENTAPP", "--headless", "one"}, "--keys \"[F1] x\" --code-area 4096", o);
  ASSERT_EQ(r.kind, CliResult::Run) << r.message;
  EXPECT_EQ(o.program, "/opt/app/ZENTAPP");
  EXPECT_EQ(o.args, (std::vector<std::string>{"--headless", "one"}));
  EXPECT_EQ(o.keys, "[F1] x");
  EXPECT_EQ(o.code_area_size.value_or(0), 4096u);
  EXPECT_FALSE(o.headless);
}

TEST(CommandLine, Refusals) {
  // In order: no program, an unknown option, a drive that is not a letter, a number with a stray
  // character, and an option without its value.
  const std::vector<std::vector<std::string>> bad = {
      {"zent"},
      {"zent", "--bogus", "APP"},
      {"zent", "--drive", "1=/tmp", "APP"},
      {"zent", "--code-area", "12x", "APP"},
      {"zent", "--keys"},
  };
  for (const auto& argv : bad) {
    Options o;
    EXPECT_EQ(parse_command_line(argv, nullptr, o).kind, CliResult::Error) << argv.back();
  }
  Options o;
  // Help needs no program name, unlike a run.
  EXPECT_EQ(parse_command_line({"zent", "--help"}, nullptr, o).kind, CliResult::Help);
  EXPECT_EQ(parse_command_line({"zent", "--version", "APP"}, nullptr, o).kind, CliResult::Version);
}

}  // namespace
}  // namespace zent
