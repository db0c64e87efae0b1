// ENTER from a file: the lines of the file, the fields a form offers (or -60), the records
// with their fixed columns, the type error that skips the rest of its line, the abort prompt.
#include <fstream>

#include "core/message_numbers.h"
#include "screens/enter_file.h"
#include "screens/form_def.h"
#include "tests/support/console_fixture.h"

namespace zent::testing_console {
namespace {

using Lines = std::vector<std::string>;

Lines all_lines(EnterFileLines& r) {
  Lines out;
  std::string line;
  while (r.next(line)) out.push_back(line);
  return out;
}

// Records what the reader asks for, refusing the texts in `refuse`.
struct Recorder : EnterFileRows {
  std::vector<std::string> calls;
  std::vector<std::string> refuse;
  void new_row() override { calls.push_back("new"); }
  bool store(const EnterFileField& f, std::string_view text) override {
    calls.push_back(std::to_string(f.field) + "=" + std::string(text));
    return std::find(refuse.begin(), refuse.end(), text) == refuse.end();
  }
  void add_row() override { calls.push_back("add"); }
};

FormField field(int top, int left, int right, int options = 110, int bottom = 0) {
  FormField f;
  f.type = 3;
  f.rect = FormRect{top, left, bottom ? bottom : top, right};
  f.options = options;
  return f;
}

class EnterFileTest : public ConsoleTest {
 protected:
  FormDef f;
  EnterFilePlan plan;
  Recorder rows;

  void SetUp() override {
    ConsoleTest::SetUp();
    f.name = "CUSTF";
    f.tables.resize(1);
    f.tables[0].options = 1000;  // adding allowed
  }
  EnterFileResult run(std::string_view bytes) {
    EXPECT_TRUE(plan_enter_file(e, f, plan));
    EnterFileLines lines(bytes);
    return enter_rows_from_lines(e, plan, lines, rows);
  }
};

TEST_F(EnterFileTest, LinesEndAtLineFeeds) {
  const std::string wide(300, 'x');
  const struct {
    std::string bytes;
    Lines want;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\r\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\r\r\n", {"a\rb\r"}},           // only the CR before the LF goes
      {"last\r", {"last"}},
      {wide + "\r\ny", {std::string(256, 'x'), "y"}},  // beyond 256 dropped, not a new line
      {std::string(256, 'z') + "\r\n", {std::string(256, 'z')}},
      {std::string("n\0l\x1Az\n", 6), {std::string("n\0l\x1Az", 5)}},
  };
  for (const auto& c : cases) {
    EnterFileLines r(c.bytes);
    EXPECT_EQ(all_lines(r), c.want) << c.bytes.substr(0, 20);
  }
  // From a file, across the reads' chunks.
  std::string big = std::string(65530, 'a') + "\r\n" + std::string(20, 'b') + "\r\n" + "tail";
  std::ofstream(dir / "BIG.TXT", std::ios::binary) << big;
  File file;
  ASSERT_TRUE(file.open((dir / "BIG.TXT").string(), Access::ReadOnly, Share::DenyNone));
  EnterFileLines r(file);
  EXPECT_EQ(all_lines(r), (Lines{std::string(256, 'a'), std::string(20, 'b'), "tail"}));
}

TEST_F(EnterFileTest, FormsThatCannotBeFilledFromAFile) {
  const struct {
    const char* what;
    int table_options;
    std::vector<FormField> fields;
  } cases[] = {
      {"no adding", 100, {field(1, 1, 5)}},
      {"no field to enter", 1000, {field(1, 1, 5, 100)}},
      {"a field of two lines", 1000, {field(1, 1, 5), field(2, 1, 5, 110, 3)}},
      {"only a variable", 1000, {[] { FormField v = field(1, 1, 5); v.variable = true; return v; }()}},
      {"only a computed column", 1000, {[] { FormField v = field(1, 1, 5); v.computed = true; return v; }()}},
  };
  for (const auto& c : cases) {
    f.tables[0].options = c.table_options;
    f.tables[0].fields = c.fields;
    EXPECT_FALSE(plan_enter_file(e, f, plan)) << c.what;
    EXPECT_EQ(e.vm.pending_error, kMsgFormNotFromFile) << c.what;
    e.vm.pending_error = 0;
  }
  EXPECT_EQ(std::string(e.messages.arg_buf), "CUSTF");
  // A field of two lines that cannot be entered, and variables, take no part.
  f.tables[0].options = 1000;
  FormField var = field(5, 1, 5);
  var.variable = true;
  f.tables[0].fields = {field(3, 10, 12), field(1, 1, 5, 100, 4), var, field(1, 2, 4)};
  ASSERT_TRUE(plan_enter_file(e, f, plan));
  ASSERT_EQ(plan.fields.size(), 2u);
  EXPECT_EQ(plan.record_lines, 3);
  EXPECT_EQ(plan.fields[0].field, 3);  // by line
  EXPECT_EQ(plan.fields[1].field, 0);
}

TEST_F(EnterFileTest, RecordsFillFieldsFromTheirColumns) {
  // Two lines a record: line 1 columns 1-3 and 5-8, line 2 columns 2-4; a field out on
  // columns 70-75 takes nothing from short lines.
  f.tables[0].fields = {field(1, 1, 3), field(1, 5, 8), field(2, 2, 4), field(2, 70, 75)};
  const EnterFileResult r = run("abc defgh\n-xyz\r\nBAD 1234\nzzzz\nend\n");
  EXPECT_EQ(r.records, 3);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(rows.calls, (std::vector<std::string>{
                            "new", "0=abc", "1=defg", "2=xyz", "3=", "add",          //
                            "new", "0=BAD", "1=1234", "2=zzz", "3=", "add",          //
                            "new", "0=end", "1=", "add",  // cut short by the end: added
                        }));
  // Each line is shown, followed by a new line.
  EXPECT_EQ(row(0), "abc defgh");
  EXPECT_EQ(row(1), "-xyz");
  EXPECT_EQ(row(4), "end");
  EXPECT_EQ(e.console.row, 5);
}

TEST_F(EnterFileTest, TypeErrorSkipsTheRestOfItsLine) {
  f.tables[0].fields = {field(1, 1, 2), field(1, 4, 5), field(1, 7, 8), field(2, 1, 2)};
  rows.refuse = {"xx"};
  run("11 xx 33\n44\n55 66 77\n88\n");
  EXPECT_EQ(rows.calls, (std::vector<std::string>{"new", "0=11", "1=xx", "3=44", "add",  //
                                                  "new", "0=55", "1=66", "2=77", "3=88", "add"}));
}

TEST_F(EnterFileTest, AKeyAsksWhetherToGoOn) {
  f.tables[0].fields = {field(1, 1, 3)};
  const struct {
    const char* keys;
    long records;
    bool aborted;
  } cases[] = {
      {"[Ahead]x[Esc]", 1, true},   // [ESC] to the prompt: the reading ends
      {"[Ahead]x y", 3, false},     // anything else goes on
      {"", 3, false},               // no key: no prompt
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    clear_screen(e);
    rows.calls.clear();
    keys(c.keys);
    const EnterFileResult r = run("one\ntwo\nsix\n");
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.aborted, c.aborted);
    EXPECT_EQ(screen_text(e.console).find("Press [ESC] to abort, anything else to continue") != std::string::npos,
              *c.keys != '\0');
  }
}

TEST_F(EnterFileTest, MissingFileIsMessage31) {
  f.tables[0].fields = {field(1, 1, 3)};
  ASSERT_TRUE(plan_enter_file(e, f, plan));
  EnterFileResult r;
  EXPECT_FALSE(enter_rows_from_file(e, plan, "NOFILE.TXT", rows, r));
  EXPECT_EQ(e.vm.pending_error, kMsgCannotCreateFile);
  e.vm.pending_error = 0;
  std::ofstream(dir / "ROWS.TXT", std::ios::binary) << "abc\ndef";
  ASSERT_TRUE(enter_rows_from_file(e, plan, "rows.txt", rows, r));
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(e.vm.pending_error, 0);
}

}  // namespace
}  // namespace zent::testing_console
