/*
 * Checks what reaches the console when messages, warnings, notes and errors are raised. The
 * display functions take their text from e.messages or from the caller, let flags in e.vm decide
 * whether it appears, and write to a test console that row() reads back. Some of them also leave
 * state behind, such as a pending error number, which the tests check beside the rows. The last
 * two tests cover the other end: build_message_file turns message source into the binary file that
 * messages_open and message_text then read.
 */
#include "console/message_display.h"
#include "messages/messages.h"
#include "tests/support/console_fixture.h"
#include "tools/zmsg/msg_build.h"

namespace zent::testing_console {
namespace {

class DisplayTest : public ConsoleTest {
 protected:
  // Loads the image into the engine's own messages, where the display functions look. A test that
  // does not call this runs without a message file.
  void with_file(int number, std::string_view record, std::string_view next = {}) {
    const size_t k = message_record(number);
    std::vector<uint8_t> bytes((k + 2) * kMessageRecord, 0);
    std::copy(record.begin(), record.end(), bytes.begin() + std::ptrdiff_t(k * kMessageRecord));
    std::copy(next.begin(), next.end(), bytes.begin() + std::ptrdiff_t((k + 1) * kMessageRecord));
    messages_load(e.messages, bytes);
  }
};

TEST_F(DisplayTest, WithoutAFileTheNumberIsShownWhateverTheFlags) {
  // With no text to show, the number is the sole information left, so turning the error flag off
  // does not hide it. The last argument of show_message selects the fatal wording.
  e.vm.show_errors = false;
  show_message(e, 2179, false);
  show_message(e, 30004, true);
  EXPECT_EQ(row(0), "Error : (2179)");
  EXPECT_EQ(row(1), "FATAL ERROR : (30004)");
  EXPECT_EQ(e.console.beeps, 2u);
  // The bell switch silences the beep but not the message; the count stays at 2.
  e.console.bell = false;
  show_message(e, 1, false);
  EXPECT_EQ(e.console.beeps, 2u);
}

TEST_F(DisplayTest, WithAFileTheTextFollowsTheErrorFlag) {
  with_file(2038, "Table $1 does not exist");
  set_message_arg(e, "PARTS", 1);
  show_message(e, 2038, false);
  // The second call writes no text but still moves down a row, which is why the cursor ends on row
  // 2 after two calls.
  e.vm.show_errors = false;
  show_message(e, 2038, false);
  EXPECT_EQ(row(0), "Table PARTS does not exist");
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(e.console.row, 2);  // the line is ended either way
}

TEST_F(DisplayTest, ContinuedMessageShowsTheNextRecordOnASecondLine) {
  with_file(-20, std::string(79, 'a') + "\\", "raw $1 text");
  show_message(e, -20, false);
  // The backslash in byte 80 is a mark and is not displayed.
  EXPECT_EQ(row(0), std::string(79, 'a'));
  EXPECT_EQ(row(1), "raw $1 text");
}

TEST_F(DisplayTest, WarningsAndNotesFollowTheirFlags) {
  show_warning(e, 2077, "-WARNING- No rows satisfy the WHERE clause");
  EXPECT_EQ(row(0), "-WARNING- No rows satisfy the WHERE clause");
  EXPECT_EQ(e.vm.pending_error, 2077);
  EXPECT_FALSE(e.vm.msg_rearm);
  // The second warning is displayed on row 1, but the number already pending wins over its own.
  show_warning(e, 1, "-WARNING- second");  // an error is pending already: it stays
  EXPECT_EQ(e.vm.pending_error, 2077);
  e.vm.pending_error = 0;
  e.vm.msg_rearm = true;
  e.vm.show_errors = false;
  // A hidden warning still records its number. It leaves msg_rearm as it was and, unlike a hidden
  // error message, uses no row: the note below lands on row 2.
  show_warning(e, 5, "-WARNING- hidden");
  EXPECT_EQ(e.vm.pending_error, 5);
  EXPECT_TRUE(e.vm.msg_rearm);
  EXPECT_EQ(row(2), "");
  show_note(e, "End-of-data encountered");
  e.vm.show_messages = false;
  show_note(e, "not shown");
  EXPECT_EQ(row(2), "End-of-data encountered");
  EXPECT_EQ(row(3), "");
}

TEST_F(DisplayTest, ErrorTextSetsTextErrorOrGoesToTheScreensMessageLine) {
  show_error_text(e, "Bad thing");
  EXPECT_EQ(row(0), "-ERROR- Bad thing");
  EXPECT_TRUE(e.vm.text_error);
  e.vm.text_error = false;
  // With this hook installed, show_error_text hands over the bare text, without the "-ERROR- "
  // prefix, and does not set text_error.
  e.messages.screen_message_line = [](Engine& en, std::string_view t) {
    set_cursor(en, 0, 40);
    put_text(en, t);
  };
  show_error_text(e, "On the line");
  // "-ERROR- Bad thing" is 17 characters, and 23 blanks bring it to column 40, where the hook put
  // the cursor.
  EXPECT_EQ(row(0), "-ERROR- Bad thing" + std::string(23, ' ') + "On the line");
  EXPECT_FALSE(e.vm.text_error);
}

TEST_F(DisplayTest, FatalErrorGoesToTheScreenAndClosesTheOutputFile) {
  // Output now goes to both the file and the printer and not to the screen, so row 0 is still free
  // for the fatal message.
  select_output(e, "OUT.TXT", "PRINTER");
  put_text(e, "before");
  e.vm.show_errors = false;
  // fatal_error leaves by throwing ProgramEnd; reaching FAIL would mean that it had returned.
  try {
    fatal_error(e, 7);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 1);
  }
  // The fatal number is added to a base of 30000, so 7 is shown as 30007.
  EXPECT_EQ(row(0), "FATAL ERROR : (30007)");
  EXPECT_TRUE(e.vm.show_errors && e.vm.show_messages);
  // Closing the output file appends the DOS end-of-file byte 1A; the printer output gets none.
  EXPECT_EQ(file_bytes("OUT.TXT"), "before\x1A");
  EXPECT_EQ(file_bytes("PRN.TXT"), "before");
}

TEST_F(DisplayTest, TheProjectsMessageFileBuildsAndReads) {
  std::ifstream in(std::string(ZENT_SOURCE_DIR) + "/messages/zent.msgs", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<uint8_t> bytes;
  std::string errors;
  ASSERT_TRUE(build_message_file(ss.str(), bytes, errors)) << errors;
  // The help lines of the form screens follow the messages, at byte 16800 + 80 L.
  EXPECT_EQ(bytes.size(), kHelpOffset + (kHelpLines + 1) * kMessageRecord);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // messages_open reads it.
  std::ofstream(dir / "ZENT.MSG", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(messages_open(e, (dir / "ZENT.MSG").string()));
  // Walks the index itself, so a number added there without a text in the source fails here.
  for (int16_t n : message_index()) {
    if (n == kMessageIndexEnd) break;
    EXPECT_FALSE(message_text(e.messages, n).text.empty()) << n;
  }
  std::string help;
  for (int l = 1; l <= kHelpLines; ++l) EXPECT_TRUE(help_record(e.messages, l, help)) << l;
  EXPECT_EQ(help, std::string(reinterpret_cast<const char*>(bytes.data()) + kHelpOffset + 70 * kMessageRecord));
  set_message_arg(e, "OUT.TXT", 1);
  EXPECT_EQ(message_text(e, 2004).text, "Output file OUT.TXT cannot be opened or written");
}

TEST_F(DisplayTest, MessageSourceErrorsAreReported) {
  // One mistake per source, paired with a piece of the report it must produce.
  const std::pair<std::string, const char*> cases[] = {
      {"12345 not in the index\n", "not in the index"},
      {"93 a\n93 b\n", "given twice"},
      {"93 costs $5 or $\n", "'$' must be followed"},
      {"93 ends in a backslash\\\n", "final backslash"},
      {"+ orphan\n", "without a message"},
      {"93 text\n+ more\n", "cannot be continued"},
      {"abc\n", "must start with a message number"},
      {"help 71 too far\n", "a help line must be numbered 1-70"},
      {"help 1 a\nhelp 1 b\n", "help line 1 is given twice"},
      {"help 1 " + std::string(79, 'x') + "\n", "at most 78"},
  };
  for (const auto& [source, expect] : cases) {
    std::vector<uint8_t> bytes;
    std::string errors;
    EXPECT_FALSE(build_message_file(source, bytes, errors));
    // Errors are collected instead of ending the build at the first one: the specific report and
    // the complaints about missing texts arrive in the same string.
    EXPECT_NE(errors.find(expect), std::string::npos) << source << " -> " << errors;
    EXPECT_NE(errors.find("has no text"), std::string::npos);  // most numbers are missing
  }
  std::vector<uint8_t> bytes;
  std::string errors;
  // One character over the limit of 79, since byte 80 of a record is kept for the continuation
  // mark.
  EXPECT_FALSE(build_message_file("93 " + std::string(80, 'x') + "\n", bytes, errors));
  EXPECT_NE(errors.find("at most 79"), std::string::npos);
}

}  // namespace
}  // namespace zent::testing_console
