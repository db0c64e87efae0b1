// A sort whose temporary file cannot be written: error 2058, fatal error 56, and both files
// of the sort deleted. Run in a child process whose file size is capped, as a full disk is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/bytes.h"
#include "selection/sort.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {
namespace {

class SortFailure : public StorageTest {};

TEST_F(SortFailure, AFailingWriteIs2058ThenFatal56AndLeavesNoFile) {
  SortSpec spec;
  spec.columns.push_back(SortColumn{0, 4, 4, T_INTEGER, false});
  spec.record_size = 8;
  e().select.merge_memory = 0;  // every run goes to the file
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit cap{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &cap);
    int code = 10;
    try {
      Sorter s(e(), spec);
      for (int i = 0; i < 40000; ++i) wr32(s.add() + 4, uint32_t(i % 97));
      s.finish();
      code = 11;  // the sort went through
    } catch (const ProgramEnd& end) {
      int left = 0;
      for (const auto& f : std::filesystem::directory_iterator(dir))
        if (f.path().filename().string().rfind("_Q", 0) == 0) ++left;
      const bool shown = screen().find("(30056)") != std::string::npos;
      code = end.exit_code == 1 && e().vm.pending_error == 2058 && shown && left == 0 ? 0 : 12 + left;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11: the write did not fail; 12 and up: wrong error or files left";
}

}  // namespace
}  // namespace zent::storage_test
