// ENTER from a file beside Python and SQLite, in one run, on the same generated file: N
// records of two lines in fixed columns (ID INTEGER, NAME TEXT 20, PRICE REAL, CODE TEXT 8 on
// the first line, CITY TEXT 12 on the second), read through a stored form into a new table.
// The peer is a Python program that reads the same file, cuts the same columns and inserts
// the rows into a new SQLite table in one transaction (synchronous off, as zent writes
// without syncing). Both sides must store N rows with the same sum of ID. Pairs of runs
// alternate ZENT_BENCH_REPEAT times (default 3), each on a fresh database; the minimum and
// median of the ratios are printed, as rows per second.
//   bench_enter_file [records] [python-script]
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/forms.h"
#include "console/console.h"
#include "core/errors.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "platform/os.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/table_info.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// A row of texts, each starting at its column.
std::string cols(std::initializer_list<std::pair<size_t, std::string>> parts) {
  std::string s;
  for (const auto& [at, text] : parts) {
    if (s.size() < at) s.resize(at, ' ');
    s.replace(at, text.size(), text);
  }
  return s;
}
std::string field(const std::string& name, int type, const std::string& rect) {
  const std::string t = std::to_string(type);
  return cols({{0, name}, {13 - t.size(), t}, {13, "0"}, {15, rect}, {31, "110"}, {39, "0 0 0"}});
}

// The ENTER form over T: one table that allows adding, five fields on two form rows.
const std::vector<std::string>& form_rows() {
  static const std::vector<std::string> rows = {
      cols({{0, "T"}, {8, "1 0"}, {17, "07"}, {20, "01"}, {22, "00011"}, {27, "NONE"}, {35, "NONE"}}),
      cols({{0, "0102030405060708"}, {20, "Rows"}}),
      cols({{0, "0809101112"}, {20, "New row"}}),
      cols({{0, "T"}, {8, "5 0 0"}, {31, "0 1000 0"}}),
      "",
      field("ID", 1, "1 1 1 8"),
      field("NAME", 3, "1 10 1 29"),
      field("PRICE", 2, "1 31 1 40"),
      field("CODE", 3, "1 42 1 49"),
      field("CITY", 3, "2 1 2 12"),
  };
  return rows;
}

// The file, and the sum of its IDs.
int64_t make_file(const std::string& path, int n) {
  std::mt19937 rng(20261225);
  std::ofstream out(path, std::ios::binary);
  int64_t sum = 0;
  char buf[128];
  for (int i = 0; i < n; ++i) {
    const int id = i + 1;
    sum += id;
    std::snprintf(buf, sizeof buf, "%8d Customer %-11d %10.2f C%06u\r\nCity %06u\r\n", id, i,
                  double(rng() % 1000000) / 100.0, unsigned(rng() % 1000000), unsigned(rng() % 1000));
    out << buf;
  }
  return sum;
}

struct Zent {
  std::unique_ptr<zent::Engine> e;
  std::string dir;
  explicit Zent(const std::string& d) : e(std::make_unique<zent::Engine>()), dir(d) {
    zent::Engine& en = *e;
    en.opts.headless = true;
    if (!zent::values_init(en, zent::StoreSizes{})) fail("values_init");
    if (!zent::os_init(en.os, {{'C', dir}}).empty()) fail("os_init");
    en.console.script_keys = true;
    en.vm.frames[0].temp_mark = zent::temp_mark(en);
    en.vm.call_code_depth = 1;
    en.vm.expect_type[0] = zent::kAnyType;
    // A fresh database for every run: the files of the last one go (whatever their case).
    std::vector<std::filesystem::path> old;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      if (name.size() == 8 && name.rfind("ENT", 0) == 0 && name.substr(4) == ".QDX") old.push_back(entry.path());
    }
    for (const auto& p : old) std::filesystem::remove(p);
    if (zent::create_database(en, "ENT") != 0) fail("create_database");
    const int t = zent::create_table(
        en, "T",
        {{"ID", "", 1, 1, false}, {"NAME", "", 3, 20, false}, {"PRICE", "", 2, 1, false}, {"CODE", "", 3, 8, false},
         {"CITY", "", 3, 12, false}},
        false);
    const int forms = zent::create_table(en, "FORMS", {{"FNAME", "", 3, 8, false}, {"FDATA", "", 3, 80, false}}, false);
    if (t < 0 || forms < 0) fail("create_table");
    zent::TableInfo info = zent::table_info_load(en, forms);
    const zent::TableLayout l = zent::table_layout(en, forms);
    zent::AppendStream s;
    zent::open_append(en, s, info);
    std::vector<uint8_t> row(zent::kRecordBufferSize);
    for (const std::string& text : form_rows()) {
      size_t len = zent::row_init(l, row.data());
      zent::row_store_chars(en, l, 0, row.data(), len, "F");
      zent::row_store_chars(en, l, 1, row.data(), len, text);
      zent::insert_row(en, info, s, row.data(), len);
    }
    zent::close_append(en, s);
    zent::table_info_store(en, info);
    zent::save_catalog(en);
  }
  double run(const std::string& file) {
    zent::Engine& en = *e;
    en.vm.pending_error = 0;
    zent::EnterFormOperands o;
    o.form = zent::Name{"F", false};
    o.file = zent::Name{file, false};
    const double t0 = now();
    try {
      zent::op_enter_form(en, o);
    } catch (const zent::ProgramEnd&) {
      fail("ENTER ended the program: " + zent::screen_text(en.console).substr(0, 400));
    }
    const double t1 = now();
    if (en.vm.pending_error != 0) fail("ENTER: message " + std::to_string(en.vm.pending_error));
    return t1 - t0;
  }
  // The rows of T: their count and the sum of ID.
  std::pair<int64_t, int64_t> check() {
    zent::Engine& en = *e;
    int t = -1;
    zent::find_table(en, "T", &t);
    const zent::TableLayout l = zent::table_layout(en, t);
    zent::RowCursor c;
    zent::scan_open(en, c, zent::table_info_load(en, t));
    int64_t count = 0, sum = 0;
    while (zent::scan_next(en, c) == 1) {
      ++count;
      sum += zent::rd32s(c.record + zent::kRowHeaderSize + l.columns[0].offset);
    }
    return {count, sum};
  }
};

double python(const std::string& script, const std::string& data, const std::string& db, std::string& said) {
  std::filesystem::remove(db);
  const std::string cmd = "python3 '" + script + "' '" + data + "' '" + db + "'";
  const double t0 = now();
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) fail("python peer");
  char buf[256];
  said.clear();
  while (std::fgets(buf, sizeof buf, p)) said += buf;
  if (pclose(p) != 0) fail("python peer failed");
  return now() - t0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const std::string script = argc > 2 ? argv[2] : "bench/enter_file/peer.py";
    const char* rep = std::getenv("ZENT_BENCH_REPEAT");
    const int repeat = rep ? std::max(1, std::atoi(rep)) : 3;
    const char* base = std::getenv("ZENT_BENCH_DIR");
    const std::string dir = std::string(base ? base : "/tmp") + "/zent-bench-enter-file";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const int64_t sum = make_file(dir + "/ROWS.TXT", n);
    const std::string want = std::to_string(n) + " " + std::to_string(sum) + "\n";

    std::vector<double> ratio, zt, pt;
    for (int i = 0; i < repeat; ++i) {
      double a = 0;
      {
        Zent z(dir);
        a = z.run("ROWS.TXT");
        if (z.check() != std::pair<int64_t, int64_t>{n, sum}) fail("zent stored other rows");
      }
      std::string said;
      const double b = python(script, dir + "/ROWS.TXT", dir + "/peer.sqlite", said);
      if (said != want) fail("the peer stored other rows: " + said);
      zt.push_back(a);
      pt.push_back(b);
      ratio.push_back(b / a);  // > 1: zent is faster
    }
    const double zmin = *std::min_element(zt.begin(), zt.end()), pmin = *std::min_element(pt.begin(), pt.end());
    std::printf("ENTER from a file of %d two-line records (5 columns) into a new table\n", n);
    std::printf("  zent ENTER            %10.0f rows/s (min time %.3f s, median %.3f s)\n", n / zmin, zmin, median(zt));
    std::printf("  Python + SQLite       %10.0f rows/s (min time %.3f s, median %.3f s), one transaction\n", n / pmin,
                pmin, median(pt));
    std::printf("  speed zent / (Python + SQLite): min %.2f, median %.2f (above 1: zent faster)\n",
                *std::min_element(ratio.begin(), ratio.end()), median(ratio));
    std::filesystem::remove_all(dir);
    return 0;
  } catch (const std::exception& x) {
    std::fprintf(stderr, "bench_enter_file: %s\n", x.what());
    return 1;
  }
}
