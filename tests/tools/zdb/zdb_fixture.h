// Databases made through the storage layer in a temporary directory, and the zdb program run
// on them (its exit status, what it wrote to stdout and to stderr).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "storage/keys/keys.h"
#include "tests/support/storage_fixture.h"

extern char** environ;

namespace zent::zdb_test {

using storage_test::Bytes;
using storage_test::integer_col;
using storage_test::note_col;
using storage_test::text_col;
using storage_test::typed_col;

inline ColumnSpec keyed(ColumnSpec c) {
  c.key = true;
  return c;
}

struct ZdbRun {
  int status = -1;    // exit status; -1 when zdb did not exit normally
  int signal = 0;     // the signal that ended it
  bool hung = false;  // it did not end and was killed
  std::string out, err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs build/bin/zdb with the arguments; a run that does not end within a minute is killed
// and marked hung.
inline ZdbRun run_zdb(const std::vector<std::string>& args, const std::string& scratch) {
  const std::string out_path = scratch + "/zdb.out", err_path = scratch + "/zdb.err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string bin = std::string(ZENT_BIN_DIR) + "/zdb";
  std::vector<char*> argv{const_cast<char*>(bin.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  ZdbRun r;
  const int rc = posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    r.err = "cannot start " + bin;
    return r;
  }
  int st = 0;
  for (int waited = 0;; ++waited) {
    const pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid) break;
    if (waited > 60000) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      r.hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  return r;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return out;
}

// A row of `table` from texts (empty: null), the bytes after it zeroed: its used length.
// `row` holds kMaxRowLength bytes.
inline size_t build_row(Engine& en, int table, const std::vector<std::string>& values, uint8_t* row) {
  const TableLayout l = table_layout(en, table);
  std::memset(row, 0, kMaxRowLength);
  size_t len = row_init(l, row);
  for (size_t i = 0; i < values.size() && i < l.columns.size(); ++i) {
    if (values[i].empty()) continue;
    if (l.columns[i].type == 3 || l.columns[i].type == 8) {
      row_store_chars(en, l, i, row, len, values[i]);
    } else {
      const TempMark mark = temp_mark(en);
      EXPECT_TRUE(row_store_value(en, l, i, row, len, make_text(en, values[i]))) << values[i];
      temp_reset(en, mark);
    }
  }
  return len;
}

// Appends one row (keys told, table_def written back): its position.
inline int32_t put_row(Engine& en, int table, const std::vector<std::string>& values) {
  uint8_t row[kMaxRowLength];
  const size_t len = row_with_slack(table_layout(en, table), row, build_row(en, table, values, row));
  TableInfo t = table_info_load(en, table);
  AppendStream s;
  open_append(en, s, t);
  const int32_t pos = insert_row(en, t, s, row, len);
  close_append(en, s);
  table_info_store(en, t);
  write_table_def(en, table);
  return pos;
}

inline void drop_row(Engine& en, int table, int32_t pos) {
  TableInfo t = table_info_load(en, table);
  EXPECT_EQ(delete_row(en, false, pos, t), 1);
  table_info_store(en, t);
}

// Rewrites the live row at `pos` with new values: the row's position afterwards (a row that
// grew past its record moves to the end of the file).
inline int32_t change_row(Engine& en, int table, int32_t pos, const std::vector<std::string>& values) {
  uint8_t row[kMaxRowLength];
  const size_t used = build_row(en, table, values, row);
  TableInfo t = table_info_load(en, table);
  AppendStream s;
  open_append(en, s, t);
  const int32_t before = t.last_row;
  EXPECT_EQ(rewrite_row(en, nullptr, pos, row, used, t, s), 1);
  close_append(en, s);
  table_info_store(en, t);
  write_table_def(en, table);
  return t.last_row != before ? t.last_row : pos;
}

class ZdbTest : public storage_test::StorageTest {
 protected:
  // zdb on the database DB of the test's directory (its stem, in lower case: the files are
  // found without regard to case).
  ZdbRun zdb(const std::string& cmd, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{cmd, path("db")};
    args.insert(args.end(), more.begin(), more.end());
    return run_zdb(args, scratch());
  }
  std::string scratch() {
    const std::string s = dir + ".zdb";
    std::filesystem::create_directories(s);
    return s;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir + ".zdb", ec);
    StorageTest::TearDown();
  }
  // What zdb check said, for failure messages.
  static std::string said(const ZdbRun& r) { return "stdout:\n" + r.out + "stderr:\n" + r.err; }
};

}  // namespace zent::zdb_test
