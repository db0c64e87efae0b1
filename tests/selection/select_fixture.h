// A database with one table for selections, conditions compiled from text, and the rows a
// selection delivers.
#pragma once
#include <string>
#include <vector>

#include "expr/compiler/compiler.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "tests/support/storage_fixture.h"

namespace zent::storage_test {

class SelectTest : public StorageTest {
 protected:
  int t = -1;
  bool caching = false;  // select() arms name-resolution caching

  void SetUp() override {
    StorageTest::SetUp();
    e().vm.call_code_depth = 1;
    e().vm.expect_type[0] = kAnyType;
  }

  // The compiled condition as an instruction carries it (header word, bytes after it).
  struct Where {
    uint16_t header = 0;
    std::vector<uint8_t> bytes;
  };
  Where where(const std::string& text) {
    Where w;
    if (text.empty()) return w;
    std::vector<uint8_t> area(kWorkAreaSize, 0);
    CompileInfo info;
    if (!expr_compile(e(), kModeWhere, text, area.data(), area.size(), &info)) {
      ADD_FAILURE() << "does not compile: " << text;
      return w;
    }
    const uint16_t len = rd16(area.data());
    w.header = rd16(area.data() + 3);
    w.bytes.assign(area.begin() + 5, area.begin() + 2 + len);
    return w;
  }

  SortOrder order(const std::vector<std::string>& cols) {
    SortOrder o;
    for (std::string c : cols) {
      SortBy k;
      if (!c.empty() && c[0] == '-') {
        k.descending = true;
        c = c.substr(1);
      }
      k.column = c;
      o.push_back(k);
    }
    return o;
  }

  struct Result {
    std::vector<std::string> rows;  // column `col` of each row, as text
    SelectPath path = SelectPath::None;
    int error = 0;
    bool failed = false;
  };

  // The rows of the selection: column `col` of each, shown by row_texts.
  Result select(const std::string& cond, const std::vector<std::string>& sort = {}, bool keys = true,
                size_t col = 0) {
    Result r;
    e().vm.pending_error = 0;
    CondRun run;
    const Where w = where(cond);
    CondRunOptions copt;
    copt.caching = caching;
    if (cond_run_open(e(), run, w.header, w.bytes, t, copt) != 0) {
      r.error = e().vm.pending_error;
      r.failed = true;
      return r;
    }
    Selection s;
    SelectOptions opt;
    opt.use_keys = keys;
    const SortOrder o = order(sort);
    e().select.last_path = SelectPath::None;
    if (open_selection(e(), s, t, &run, &o, opt) != 0) r.failed = true;
    r.path = e().select.last_path;
    while (!r.failed && selection_next(e(), s) == 1) r.rows.push_back(row_texts(e(), t, s.data, s.length)[col]);
    r.failed = r.failed || s.failed;
    r.error = e().vm.pending_error;
    close_selection(e(), s);
    return r;
  }
};

}  // namespace zent::storage_test
