/*
 * Checks where console output goes and what makes it stop: the screen, the printer and one output
 * file can each be switched on, and select_output sets the combination. Text for the file waits in
 * a buffer, so the tests close or replace the channel before they compare its bytes. Later tests
 * feed scripted keys to the pause and page prompts, then look at the screen rows to see how far
 * the text got. All of this state lives in the engine's console.
 */
#include <sys/stat.h>

#include "messages/messages.h"
#include "tests/support/console_fixture.h"

namespace zent::testing_console {
namespace {

using ChannelsTest = ConsoleTest;

// Three letters are enough and more must match: PRINTER gives 3, but PR is too short and PRINTERS
// too long, so both give 5, the same as OUT.TXT.
TEST_F(ChannelsTest, DeviceNamesNeedThreeLetters) {
  const std::pair<const char*, int> cases[] = {
      {"SCREEN", 1}, {"SCR", 1}, {"SC", 5},  {"TER", 2},     {"PRI", 3}, {"PR", 5},
      {"PRINTER", 3}, {"PRINTERS", 5}, {"BOTH", 4}, {"BOT", 4}, {"NUL", 5}, {"OUT.TXT", 5},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(output_device(name), device) << name;
}

TEST_F(ChannelsTest, SelectingChannels) {
  select_output(e, "PRI");
  EXPECT_FALSE(e.console.screen_on);
  EXPECT_TRUE(e.console.printer_on);
  select_output(e, "BOTH");
  EXPECT_TRUE(e.console.screen_on && e.console.printer_on);
  // NUL is classed 5 like a file name, yet no file channel comes on.
  select_output(e, "NUL");
  EXPECT_FALSE(e.console.screen_on || e.console.printer_on || e.console.file_on);
  select_output(e, "OUT.TXT", "SCREEN");
  EXPECT_TRUE(e.console.screen_on && e.console.file_on && !e.console.printer_on);
  select_output(e, "A.TXT", "B.TXT");  // only one output file
  EXPECT_TRUE(e.console.file_on);
  EXPECT_EQ(e.console.out.name, "A.TXT");
  EXPECT_FALSE(std::filesystem::exists(dir / "B.TXT"));
}

TEST_F(ChannelsTest, OutputFileIsEmptiedWrittenWithCrLfAndEndMark) {
  {
    // The inner scope closes this stream, so the old text is on disk before the file is emptied.
    std::ofstream old(dir / "OUT.TXT");
    old << "old contents that must go";
  }
  select_output(e, "OUT.TXT");
  put_text(e, "one");
  new_line(e);
  put_text(e, "two");
  EXPECT_EQ(row(0), "");  // the screen is off
  // Leaving the file channel closes the file, which writes the buffered text and the 0x1A end
  // mark.
  select_output(e, "SCREEN");
  EXPECT_EQ(file_bytes("OUT.TXT"), "one\r\ntwo\x1A");
}

TEST_F(ChannelsTest, BufferOf128BytesGoesOutWhenFull) {
  select_output(e, "BIG.TXT");
  put_text(e, std::string(127, 'a'));
  EXPECT_EQ(file_bytes("BIG.TXT").size(), 0u);
  // This is byte 128, so the full buffer is written at once, without a close.
  put_char(e, 'b');
  EXPECT_EQ(file_bytes("BIG.TXT").size(), 128u);
  put_text(e, std::string(127, 'c'));  // the end mark then fills the buffer exactly
  close_output(e);
  const std::string bytes = file_bytes("BIG.TXT");
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_FALSE(e.console.file_on);
}

TEST_F(ChannelsTest, AFileThatCannotBeCreatedIs2004WithItsName) {
  // Selecting the printer turns the screen off first, so the check below proves that the failure
  // turned it back on.
  select_output(e, "PRI");
  select_output(e, "NODIR\\X.TXT");
  EXPECT_EQ(e.vm.pending_error, 2004);
  EXPECT_EQ(message_text(e.messages, 2004).text, "");  // no message file; the argument is set
  EXPECT_EQ(e.messages.arg_buf, "NODIR\\X.TXT");
  EXPECT_TRUE(e.console.screen_on);  // the printer is not on: the screen is
  EXPECT_FALSE(e.console.file_on);
}

TEST_F(ChannelsTest, AFailedWriteIsReportedNotLost) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The platform layer refuses names that leave the drive; open the sink directly instead.
  e.console.out.name = "FULL.TXT";
  ASSERT_TRUE(e.console.out.file.open("/dev/full", Access::ReadWrite, Share::DenyNone));
  e.console.out.open = true;
  e.console.file_on = true;
  e.console.screen_on = false;
  // 200 characters overflow the 128-byte buffer, so a write is tried, and fails, before any close.
  put_text(e, std::string(200, 'x'));
  EXPECT_EQ(e.vm.pending_error, 2004);
  EXPECT_EQ(e.messages.arg_buf, "FULL.TXT");
  EXPECT_FALSE(e.console.file_on);
  EXPECT_TRUE(e.console.screen_on);
}

TEST_F(ChannelsTest, PromptsAreForcedToTheScreen) {
  select_output(e, "OUT.TXT");
  // The prompt reaches neither the file nor its buffer, and the channel flags are afterwards as
  // they were before.
  put_prompt(e, "Prompt");
  put_text(e, "data");
  EXPECT_EQ(row(0), "Prompt");
  EXPECT_TRUE(e.console.file_on);
  EXPECT_FALSE(e.console.screen_on);
  close_output(e);
  EXPECT_EQ(file_bytes("OUT.TXT"), "data\x1A");
}

TEST_F(ChannelsTest, PrinterGetsCrLf) {
  select_output(e, "BOTH");
  put_text(e, "p");
  new_line(e);
  // The printer file is read only after console_end; it gets no 0x1A, unlike an output file.
  console_end(e);
  EXPECT_EQ(file_bytes("PRN.TXT"), "p\r\n");
}

TEST_F(ChannelsTest, CtrlSPausesOutputUntilTheNextKey) {
  // Only Ctrl-S is marked as typed ahead, so the output sees it. The x ends the pause and is used
  // up, which leaves y for the next read.
  keys("[Ahead][Ctrl]sxy");
  put_text(e, "abc");
  EXPECT_EQ(e.console.script.pos, 2u);  // Ctrl-S and the key that resumes
  EXPECT_EQ(read_key(e), 'y');
}

TEST_F(ChannelsTest, PagePromptTexts) {
  keys("q");
  EXPECT_EQ(page_prompt(e), 'q');
  EXPECT_EQ(row(0), "More output follows, [ESC] to quit, any key to continue");
  keys("[Ahead]k[ESC]");
  // The poll takes k and sets key_pending. That changes the wording of the next prompt, but k is
  // not its answer: the prompt reads a new key, ESC.
  EXPECT_TRUE(key_poll(e));
  EXPECT_TRUE(e.console.key_pending);
  EXPECT_EQ(page_prompt(e), KEY_ESC);
  EXPECT_EQ(row(1), "Press [ESC] to abort, anything else to continue");
  EXPECT_TRUE(e.vm.quit_request);
  keys("x");
  EXPECT_FALSE(list_prompt(e));
  EXPECT_EQ(row(2), "More output follows -- press [ESC] to quit any key to continue");
  e.console.screen_on = false;
  EXPECT_FALSE(list_prompt(e));  // nothing asked without the screen
}

TEST_F(ChannelsTest, KeyPollNeedsEscCheck) {
  keys("[Ahead]k");
  // With the check off, the poll leaves k in the script, so the next poll can still find it.
  e.vm.esc_check = false;
  EXPECT_FALSE(key_poll(e));
  e.vm.esc_check = true;
  EXPECT_TRUE(key_poll(e));
  EXPECT_FALSE(key_poll(e));
}

TEST_F(ChannelsTest, TextLinesExpandTabsCutToTheWidthAndPage) {
  e.console.page_lines = 2;
  e.console.page_width = 40;
  keys("x");
  const std::string long_line(50, 'L');
  // The tab fills to column 8, so seven blanks follow the a. The 50 letters are cut to 40, not
  // wrapped, and the prompt then takes row 2. The text ends at 0x1A; the i after it is no hex
  // digit, so the escape stops there.
  EXPECT_TRUE(show_text_lines(e, "a\tb\r\n" + long_line + "\nthird\x1Aignored"));
  EXPECT_EQ(row(0), "a       b");
  EXPECT_EQ(row(1), std::string(40, 'L'));
  EXPECT_EQ(row(2), "More output follows, [ESC] to quit, any key to continue");
  EXPECT_EQ(row(3), "third");
  EXPECT_EQ(row(4), "");
}

TEST_F(ChannelsTest, EscAtThePagePromptStopsTheText) {
  e.console.page_lines = 1;
  keys("[ESC]");
  EXPECT_FALSE(show_text_lines(e, "1\n2\n3\n"));
  EXPECT_EQ(row(0), "1");
  EXPECT_EQ(row(2), "");
}

TEST_F(ChannelsTest, WidthOutsideItsRangeIsTheScreensLastColumn) {
  // 300 is out of range and 79 is used; the other 21 letters are dropped, not carried to row 1.
  e.console.page_width = 300;
  show_text_lines(e, std::string(100, 'w'));
  EXPECT_EQ(row(0), std::string(79, 'w'));
  EXPECT_EQ(row(1), "");
}

TEST_F(ChannelsTest, ConsoleEndClosesTheOutputFileAndDumpsTheScreen) {
  e.console.screen_file = (dir / "screen.txt").string();
  put_text(e, "on screen \x82");
  select_output(e, "OUT.TXT");
  put_text(e, "in file");
  console_end(e);
  // A second call must change nothing: the file still has one end mark. In the dump, byte 0x82
  // comes out as é.
  console_end(e);
  EXPECT_EQ(file_bytes("OUT.TXT"), "in file\x1A");
  const std::string dump = file_bytes("screen.txt");
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "on screen é");
}

}  // namespace
}  // namespace zent::testing_console
