// zdb catalog, rows and key on databases made by the storage layer.
#include "zdb_fixture.h"

namespace zent::zdb_test {
namespace {

class Listing : public ZdbTest {
 protected:
  // EMP with a column of every type, ID and NAME keyed; three rows, the last mostly null.
  void make_emp() {
    const int t = make_db_with(e(),
                               {keyed(integer_col("ID")), keyed(text_col("NAME", 10)), typed_col("PAY", 6),
                                typed_col("HIRED", 4), typed_col("AT", 5), typed_col("RATE", 2), typed_col("BIG", 7),
                                note_col("MEMO")},
                               "EMP");
    append_texts(e(), t, {"3", "Smith", "1234.5", "07/04/88", "13:05:00", "1.5", "2.25", "hello world"});
    append_texts(e(), t, {"1", "jones", "-0.5", "12/31/99", "09:05:00", "0", "1000000", "tab\there"});
    append_texts(e(), t, {"2", "", "", "", "", "", "", ""});
    close_database(e());
  }
};

TEST_F(Listing, Dump) {
  make_emp();
  for (auto cmd : {"catalog", "check"}) {
    auto r = zdb(cmd);
    std::printf("%d\n%s\n%s\n", r.status, r.out.c_str(), r.err.c_str());
  }
  auto r = zdb("rows", {"emp"});
  std::printf("%d\n%s\n%s\n", r.status, r.out.c_str(), r.err.c_str());
  r = zdb("key", {"emp", "name"});
  std::printf("%d\n%s\n%s\n", r.status, r.out.c_str(), r.err.c_str());
}

}  // namespace
}  // namespace zent::zdb_test
