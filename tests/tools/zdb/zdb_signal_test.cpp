// SIGTERM and SIGHUP in the middle of a long command: the engine ends in order at its next
// safe point, so the database it had open checks sound, its catalog saved, and the output
// file ends with its end mark.
#include <sys/stat.h>

#include "asm/assembler.h"
#include "zdb_fixture.h"

namespace zent::zdb_test {
namespace {

// Opens DB, selects READY.TXT as output (its creation tells the test the loop runs), writes
// a line into it and builds the key of T.N again and again.
const char* const kBuildForever =
    ".module\n"
    "        LIT text \"DB\"\n        OPENDB 0\n        STEND\n"
    "        LIT text \"READY.TXT\"\n        OUTPUT 0\n        STEND\n"
    "        LIT text \"L\"\n        LIT text \"building\"\n        ASSIGN\n        STEND\n"
    "        LIT text \"L\"\n        SHOWVAR 0\n        STEND\n"
    "again:  LIT text \"N\"\n        LIT text \"T\"\n        BUILDKEY\n        STEND\n"
    "        JMP again\n"
    ".builtins\n";

class SignalEnd : public ZdbTest {
 protected:
  void ends_in_order_on(int sig);

  struct Ended {
    int status = -1;
    int signal = 0;
    std::string err;
  };

  void assemble_app(const char* source) {
    AsmOutput out;
    AsmDiagnostic diag;
    ASSERT_TRUE(assemble(source, out, diag)) << diag.line << ": " << diag.message;
    write_file("APP.OVL", out.code);
    write_file("APP.DIR", out.dir);
  }

  // Starts zent on APP in the test's directory, waits until READY.TXT exists, sends `sig`
  // and waits (at most 20 s) for the end.
  Ended run_and_signal(int sig) {
    const std::string err_path = scratch() + "/zent.err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string bin = std::string(ZENT_BIN_DIR) + "/zent";
    const std::vector<std::string> args{bin, "--headless", "--keys", "", "--drive", "C=" + dir, path("APP")};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    Ended r;
    const int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int st = 0;
    bool sent = false, ended = false;
    while (std::chrono::steady_clock::now() < give_up) {
      if (waitpid(pid, &st, WNOHANG) == pid) {
        ended = true;
        break;
      }
      if (!sent && std::filesystem::exists(path("READY.TXT"))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // into the key builds
        kill(pid, sig);
        sent = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      ADD_FAILURE() << "zent did not end after the signal";
    }
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    r.err = slurp(err_path);
    return r;
  }
};

// Each signal on a fresh database: a table of 3000 rows whose key the program rebuilds.
void SignalEnd::ends_in_order_on(int sig) {
  const int t = make_db_with(e(), {keyed(integer_col("N")), text_col("S", 40)});
  for (int i = 0; i < 3000; ++i) put_row(e(), t, {std::to_string(i * 7919 % 3001), "row " + std::to_string(i)});
  close_database(e());
  assemble_app(kBuildForever);

  const Ended r = run_and_signal(sig);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 128 + sig) << r.err;
  EXPECT_TRUE(contains(r.err, sig == SIGTERM ? "ended in order on SIGTERM" : "ended in order on SIGHUP")) << r.err;
  const std::string out = slurp(path("READY.TXT"));
  EXPECT_EQ(out.substr(0, 200), "building\r\n\x1A");
  const ZdbRun check = zdb("check");
  EXPECT_EQ(check.status, 0) << said(check).substr(0, 2000);
  EXPECT_TRUE(contains(check.out, "3000 live rows")) << check.out.substr(0, 2000);
  // The key of N is whole: the build the signal stopped left the last finished one in place.
  const ZdbRun key = zdb("key", {"T", "N"});
  EXPECT_EQ(key.status, 0) << said(key).substr(0, 2000);
  EXPECT_TRUE(contains(key.out, "3000 rows\n")) << key.out.substr(0, 300);
}

TEST_F(SignalEnd, SigtermClosesTheDatabaseAndTheOutputFileInOrder) { ends_in_order_on(SIGTERM); }
TEST_F(SignalEnd, SighupClosesTheDatabaseAndTheOutputFileInOrder) { ends_in_order_on(SIGHUP); }

}  // namespace
}  // namespace zent::zdb_test
