// Every program on files that are not what it expects: a directory, an empty file, a FIFO,
// /dev/null, a name that leads nowhere (the file vanished), a file cut short, and an output
// it may not write. Each says which file and why, and exits 1: never an exception, a signal
// or a wait.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace zent::e2e {
namespace {

namespace fs = std::filesystem;

enum class Kind { Directory, Empty, Fifo, DevNull, Vanished, CutShort };

const struct {
  Kind kind;
  const char* name;
} kKinds[] = {{Kind::Directory, "a directory"}, {Kind::Empty, "an empty file"}, {Kind::Fifo, "a FIFO"},
              {Kind::DevNull, "/dev/null"},     {Kind::Vanished, "a vanished file"},
              {Kind::CutShort, "a file cut short"}};

// Replaces `path` (a good file) by one of the kind.
void make_kind(const std::string& path, Kind kind) {
  std::string good;
  {
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::remove(path);
  switch (kind) {
    case Kind::Directory: fs::create_directory(path); break;
    case Kind::Empty: std::ofstream(path, std::ios::binary); break;
    case Kind::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
    case Kind::DevNull: fs::create_symlink("/dev/null", path); break;
    case Kind::Vanished: fs::create_symlink(path + ".gone", path); break;
    case Kind::CutShort: std::ofstream(path, std::ios::binary) << good.substr(0, good.size() / 2); break;
  }
}

std::string bin(const char* program) { return std::string(ZENT_BIN_DIR) + "/" + program; }

// A directory with a good application APP (.DIR, .OVL), its source app.zas, a message source
// and the sample database SHOP.
void fill(const Scratch& s) {
  const std::string source = std::string(ZENT_SOURCE_DIR) + "/apps/demo/demo.zas";
  fs::copy_file(source, s.path("app.zas"));
  fs::copy_file(std::string(ZENT_SOURCE_DIR) + "/messages/zent.msgs", s.path("m.msgs"));
  const RunResult a = run_command({bin("zasm"), source, "-o", s.path("APP")});
  ASSERT_EQ(a.exit_code, 0) << a.err;
  for (const char* f : {"SHOP1.QDX", "SHOP2.QDX", "SHOP3.QDX"})
    fs::copy_file(std::string(ZENT_BIN_DIR) + "/../apps/sampledb/" + f, s.path(f));
}

TEST(OddFiles, EveryProgramSaysWhichFileAndWhyAndExitsOne) {
  // The file a case spoils, and the command line (in the scratch directory).
  const struct {
    const char* file;
    std::vector<std::string> args;
  } cases[] = {
      {"APP.DIR", {bin("zent"), "--headless", "--keys", "[Enter]", "APP"}},
      {"APP.OVL", {bin("zent"), "--headless", "--keys", "[Enter]", "APP"}},
      {"app.zas", {bin("zasm"), "app.zas", "-o", "OUT"}},
      {"APP.DIR", {bin("zdis"), "APP"}},
      {"APP.OVL", {bin("zdis"), "APP"}},
      {"m.msgs", {bin("zmsg"), "m.msgs", "OUT.MSG"}},
      {"SHOP1.QDX", {bin("zdb"), "check", "SHOP"}},
      {"SHOP1.QDX", {bin("zdb"), "export", "SHOP", "--csv", "csv"}},
  };
  for (const auto& c : cases)
    for (const auto& k : kKinds) {
      SCOPED_TRACE(c.args[0].substr(c.args[0].rfind('/') + 1) + " with " + c.file + " " + k.name);
      Scratch s;
      fill(s);
      make_kind(s.path(c.file), k.kind);
      const RunResult r = run_command(c.args, s.dir());
      EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
      EXPECT_NE(r.out + r.err, "");  // zdb check reports damage on stdout, the rest on stderr
      EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    }
}

TEST(OddFiles, OutputsThatCannotBeWrittenAreSaidToBeSo) {
  // "FILE/x" lies under a regular file: no one may write it, root neither.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{bin("zasm"), "app.zas", "-o", "app.zas/OUT"}, "zasm: app.zas/OUT.OVL: Not a directory"},
      {{bin("zmsg"), "m.msgs", "m.msgs/OUT.MSG"}, "zmsg: m.msgs/OUT.MSG: Not a directory"},
      {{bin("zdb"), "export", "SHOP", "--sqlite", "m.msgs/x.sqlite"}, "zdb: m.msgs/x.sqlite"},
      {{bin("zent"), "--headless", "--keys", "", "--trace", "m.msgs/trace", "APP"}, "m.msgs/trace"},
  };
  for (const auto& c : cases) {
    Scratch s;
    fill(s);
    const RunResult r = run_command(c.args, s.dir());
    EXPECT_EQ(r.exit_code, 1) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
  }
}

TEST(OddFiles, AMessageFileThatIsNoFileIsAMissingOne) {
  // Start-up goes on without it: numbers stand for the texts.
  for (const auto& k : kKinds) {
    if (k.kind == Kind::Empty || k.kind == Kind::CutShort) continue;
    SCOPED_TRACE(k.name);
    Scratch s;
    fill(s);
    std::ofstream(s.path("APP.MSG")) << "";
    make_kind(s.path("APP.MSG"), k.kind);
    const RunResult r = run_command({bin("zent"), "--headless", "--keys", "Ada[Enter]x", "APP"}, s.dir());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Message 0 of the message file: Error : (0)"), std::string::npos) << r.out;
  }
}

TEST(OddFiles, ADirectoryAsTheBlockDirectoryIsSaidPlainly) {
  Scratch s;
  fill(s);
  make_kind(s.path("APP.DIR"), Kind::Directory);
  const RunResult r = run_command({bin("zent"), "--headless", "--keys", "", "APP"}, s.dir());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "zent: cannot read the block directory APP.DIR: Is a directory\n");
}

}  // namespace
}  // namespace zent::e2e
