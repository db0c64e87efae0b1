// The assembler's output, byte for byte, and its refusals with line numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "asm/assembler.h"
#include "platform/bytes.h"
#include "program/block_dir.h"

namespace zent {
namespace {

using Bytes = std::vector<uint8_t>;

// Assembles source that is expected to be valid. A refusal fails the test with the assembler's
// line and message, yet the helper still returns, so the caller's own checks then run on whatever
// `out` holds.
AsmOutput build(const std::string& src) {
  AsmOutput out;
  AsmDiagnostic diag;
  EXPECT_TRUE(assemble(src, out, diag)) << "line " << diag.line << ": " << diag.message;
  return out;
}

// Reads the directory back through the program's own parser, with the real code size because
// addresses are checked against it. A test that uses this helper thus also shows that the
// assembler's directory passes validation.
BlockDir dir_of(const AsmOutput& out) {
  BlockDir d;
  std::string err;
  EXPECT_TRUE(parse_block_dir(out.dir, out.code.size(), d, err)) << err;
  return d;
}

// The code of the first module without its padding to 16.
Bytes code_of(const std::string& body, size_t n) {
  // The unnamed module in front puts the body at offset 0, from which the expected jump targets
  // and LITE padding are counted.
  AsmOutput out = build(".module\n" + body);
  // Code shorter than n gives a shorter vector, so the comparison fails instead of reading past
  // the end.
  Bytes b(out.code.begin(), out.code.begin() + long(std::min(n, out.code.size())));
  return b;
}

TEST(Assembler, MinimalProgramGivesTheDefaultHeaderAndTheTerminator) {
  AsmOutput out = build(".module\n  RET\n");
  // RET is the single byte 0xBF; the other fifteen are the zeros that fill the module to 16.
  Bytes code(16, 0);
  code[0] = 0xBF;
  EXPECT_EQ(out.code, code);
  // The fixed part takes 168 bytes and an entry 22; the two entries are the start module and the
  // terminator.
  ASSERT_EQ(out.dir.size(), 168u + 2 * 22);
  // Two-byte fields stand low byte first: 0x5E, 0x01 is 350 and 0xB8, 0x0B is 3000. The closing 16
  // and 16 are the sizes of the largest module and the start module, both computed from the padded
  // code.
  const uint8_t header[32] = {'Z', 'E', 'N', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                              128, 0, 0x5E, 0x01, 0xB8, 0x0B, 0xA0, 0x0F, 0x80, 0x3E, 0, 0, 16, 0, 16, 0};
  EXPECT_EQ(0, std::memcmp(out.dir.data(), header, 32));
  // The 64 hash heads start at offset 40. "ZENT" sums to 321, so bucket 1 holds entry 0 and the
  // others hold -1. The terminator's empty name would fall in bucket 0, so the -1 there shows that
  // it is not hashed.
  for (int b = 0; b < 64; ++b)
    EXPECT_EQ(rd16s(out.dir.data() + 40 + 2 * b), b == block_name_hash("ZENT") ? 0 : -1) << b;
  const uint8_t* term = out.dir.data() + 168 + 22;
  EXPECT_EQ(term[0], BLK_MODULE);
  EXPECT_EQ(term[1], 0);
  EXPECT_EQ(rd32(term + 14), 16u);
  EXPECT_EQ(rd16(term + 18), 0);
  EXPECT_EQ(rd16s(term + 20), -1);
}

TEST(Assembler, HeaderDirectivesOverrideTheDefaults) {
  // Each value differs from its default, so a directive without effect would show. 70000 does not
  // fit in 16 bits and tests the wider field.
  AsmOutput out = build(
      ".app \"DEMO\"\n.code_mode 0x81\n.copy_text 0\n.max_num_vars 10\n.max_text_vars 20\n"
      ".text_heap_size 500\n.temp_area_size 600\n.mem_reserve 70000\n.max_block_size 4096\n"
      ".module MAIN\n RET\n");
  BlockDir d = dir_of(out);
  EXPECT_EQ(d.header.app_name[0], 'D');
  EXPECT_EQ(d.header.code_mode, 0x81);
  EXPECT_EQ(d.header.copy_text, 0);
  EXPECT_EQ(d.header.max_num_vars, 10);
  EXPECT_EQ(d.header.max_text_vars, 20);
  EXPECT_EQ(d.header.text_heap_size, 500);
  EXPECT_EQ(d.header.temp_area_size, 600);
  EXPECT_EQ(d.header.mem_reserve, 70000u);
  EXPECT_EQ(d.header.max_block_size, 4096);
  // No directive sets this one: it is the start module's size, RET padded to 16.
  EXPECT_EQ(d.header.start_block_size, 16);
  EXPECT_EQ(d.entries[0].name_str(), "MAIN");
}

// Checks the layout 0xBD, a two-byte count N, a two-byte type number and the value. N counts type
// and value, so an integer has N = 2 + 4 = 6. A text carries its own two-byte length and is padded
// to an even size: "ABC" gives N = 2 + 2 + 4 = 8.
TEST(Assembler, LiteralsOfEveryTypeAreLaidOutAsValues) {
  struct Case {
    const char* src;
    Bytes bytes;
  };
  // A null number, time or currency starts with FF FF FF 7F, and a null text is those four bytes
  // under length 4. Currency is a count of hundredths split into base-10000 digits of two bytes,
  // lowest first. A bracketed list gets no type number; its bytes follow N directly.
  const Case cases[] = {
      {"LIT integer -5", {0xBD, 6, 0, 1, 0, 0xFB, 0xFF, 0xFF, 0xFF}},
      {"LIT integer null", {0xBD, 6, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"LIT real 1.5", {0xBD, 6, 0, 2, 0, 0, 0, 0xC0, 0x3F}},
      {"LIT real -2", {0xBD, 6, 0, 2, 0, 0, 0, 0, 0xC0}},
      {"LIT real null", {0xBD, 6, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"LIT text \"AB\"", {0xBD, 6, 0, 3, 0, 2, 0, 'A', 'B'}},
      {"LIT text \"ABC\"", {0xBD, 8, 0, 3, 0, 3, 0, 'A', 'B', 'C', 0}},
      {"LIT text \"\"", {0xBD, 4, 0, 3, 0, 0, 0}},
      {"LIT text null", {0xBD, 8, 0, 3, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"LIT note \"X\\r\\n\"", {0xBD, 8, 0, 8, 0, 3, 0, 'X', 13, 10, 0}},
      {"LIT date 730000", {0xBD, 6, 0, 4, 0, 0x90, 0x23, 0x0B, 0}},
      {"LIT time 01:00:05", {0xBD, 6, 0, 5, 0, 0x15, 0x0E, 0, 0}},
      {"LIT time 90", {0xBD, 6, 0, 5, 0, 90, 0, 0, 0}},
      {"LIT time null", {0xBD, 6, 0, 5, 0, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"LIT currency 12.34", {0xBD, 10, 0, 6, 0, 0xD2, 0x04, 0, 0, 0, 0, 0, 0}},
      {"LIT currency 7", {0xBD, 10, 0, 6, 0, 0xBC, 0x02, 0, 0, 0, 0, 0, 0}},
      // 12345678: digits 5678, 1234, all negative
      {"LIT currency -123456.78", {0xBD, 10, 0, 6, 0, 0xD2, 0xE9, 0x2E, 0xFB, 0, 0, 0, 0}},
      {"LIT currency null", {0xBD, 10, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
      {"LIT double 2.25", {0xBD, 10, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x40}},
      {"LIT double null", {0xBD, 10, 0, 7, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}},
      {"LIT [1, 0x02, \"ab\", word 0x0304]", {0xBD, 6, 0, 1, 2, 'a', 'b', 4, 3}},
      // LITE at offset 0: the literal would start at 3, so one pad byte leads (counted in N)
      {"LITE integer 1", {0xFA, 7, 0, 0, 1, 0, 1, 0, 0, 0}},
      {"NOP\n LITE integer 1", {0xFF, 0xFA, 6, 0, 1, 0, 1, 0, 0, 0}},
      {"LITE [9]", {0xFA, 1, 0, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    // The expected size also limits how much code is compared, so a row has to list each byte it
    // wants checked; the zeros that fill the module go unseen.
    EXPECT_EQ(code_of(std::string(" ") + c.src + "\n", c.bytes.size()), c.bytes);
  }
}

TEST(Assembler, CurrencyPlacesScaleTheDecimal) {
  // Seven bytes reach to the lowest digit of the value, 0x05DC. With the default of two places the
  // same source would give 150.
  EXPECT_EQ(code_of(".currency_places 3\n LIT currency 1.5\n", 7),
            (Bytes{0xBD, 10, 0, 6, 0, 0xDC, 0x05}));  // 1500
}

TEST(Assembler, JumpsAndCodeLiteralsResolveLabels) {
  // The numbers on the right are instruction offsets. JMP, JMP2 and JMP3 store the distance from
  // their own opcode, while JMPA, BRANCH, PUSHREL and PUSHABS store the operand's value as it
  // stands, so PUSHREL needs inner - piece written out to get 22 - 19 = 3.
  const char* src =
      "top:    STEND\n"         // 0
      "        JMP top\n"       // 1: back to 0, relative to the opcode: -1
      "        JMP2 fwd\n"      // 4: to 13: +9
      "        JMPA top\n"      // 7
      "        BRANCH fwd\n"    // 10
      "fwd:    PUSHREL piece\n"  // 13
      "        PUSHABS $\n"     // 16
      "piece:  PUSHREL inner - piece\n"  // 19
      "inner:  JMP3 0xFFFF\n";  // 22: to 65535, relative 65535-22
  EXPECT_EQ(code_of(src, 25), (Bytes{0x53, 0x5A, 0xFF, 0xFF, 0x5E, 9, 0, 0x6A, 0, 0, 0xFE, 13, 0, 0x64, 19, 0,
                                     0x65, 16, 0, 0x64, 3, 0, 0x5F, 0xE9, 0xFF}));
}

TEST(Assembler, OperandLayoutsAndInlineData) {
  struct Case {
    const char* src;
    Bytes bytes;
  };
  // INT8 takes both -1 and 255 and stores 0xFF for either. Inline data is preceded by a two-byte
  // length, 0 for `none`, but the first list of SHOWCOLS has a one-byte count. STATS packs its
  // flags into the top four bits of the length: three bytes with flags 1 give 0x1003, stored as 3,
  // 0x10.
  const Case cases[] = {
      {"INT8 255", {0xD5, 0xFF}},
      {"INT8 -1", {0xD5, 0xFF}},
      {"INT8 'A' + 1", {0xD5, 'B'}},
      {"DEFINE 0x8001", {0x6B, 0x01, 0x80}},
      {"CMD90 1, 2, 3", {0x90, 1, 2, 3}},
      {"CMDB9 0x0102, 3", {0xB9, 2, 1, 3, 0}},
      {"APPEND none", {0x94, 0, 0}},
      {"DELROWS \"AB\"", {0xFC, 2, 0, 'A', 'B'}},
      {"STATS 0x21, [\"AB\", 1] flags 1", {0xF8, 0x21, 3, 0x10, 'A', 'B', 1}},
      {"STATS 1, [] flags 15", {0xF8, 1, 0, 0xF0}},
      {"CHANGE 0x0201, none", {0x98, 1, 2, 0, 0}},
      {"SETPTR 2, 0x0011, [dword 0x01020304]", {0x8F, 2, 0x11, 0, 4, 0, 4, 3, 2, 1}},
      {"REPORT 3, none", {0xCB, 3, 0, 0, 0}},
      {"BACKUP 1, 2, none", {0x95, 1, 0, 2, 0, 0, 0}},
      {"SHOWCOLS 0, [1, 2], 0x8000, none", {0xD4, 0, 2, 1, 2, 0, 0x80, 0, 0}},
      {"SHOWCOLS 1, [], 0, [7]", {0xD4, 1, 0, 0, 0, 1, 0, 7}},
      {"LOADLINE \"1,X\"", {0x63, 3, 0, '1', ',', 'X'}},
      {"LOADLINE none", {0x63, 0, 0}},
      {"op 0x5B", {0x5B}},
      {"op 0xD5, 7", {0xD5, 7}},
      {"op 0x6A 0x0010", {0x6A, 0x10, 0}},
      {".byte 1, -1, \"hi\"\n .word -2\n .dword 0x01020304\n .text \"ok\"",
       {1, 0xFF, 'h', 'i', 0xFE, 0xFF, 4, 3, 2, 1, 'o', 'k'}},
      {"stend ; a comment\n ; another\n\n nop", {0x53, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(code_of(std::string(" ") + c.src + "\n", c.bytes.size()), c.bytes);
  }
}

TEST(Assembler, ModulesMembersFunctionsAndBuiltinsFormTheDirectory) {
  // The first module is unnamed and takes the default name ZENT. A .function inside a module takes
  // over that module's name and range, and the NOP after it belongs to the module's code. After
  // .terminator a .function has to name its module.
  const char* src =
      ".module\n"
      "  LIT text \"MAIN\"\n"
      "  RUN 0\n"
      "  RET\n"
      ".module MAIN\n"
      "  RET\n"
      ".screen HELP\n"
      "  \"Line 1\"\n"
      "  \"Line 2\"\n"
      ".end\n"
      ".function\n"
      "  NOP\n"
      ".proc P1\n"
      "  .byte 1, 2\n"
      ".end\n"
      ".module LAST\n"
      "  RET\n"
      ".terminator\n"
      ".function LAST\n"
      ".builtin QXRAND\n"
      ".builtin MYCMD cmd 0x12345678\n";
  AsmOutput out = build(src);
  BlockDir d = dir_of(out);
  ASSERT_EQ(d.entries.size(), 10u);
  struct Want {
    uint8_t type;
    const char* name;
    uint32_t addr;
    uint16_t size;
  };
  // MAIN covers 16 to 80: RET, screen HELP, NOP and procedure P1, each filled to 16 bytes. MYCMD's
  // address field holds the number given after `cmd`, not a place in the code.
  const Want want[] = {
      {BLK_MODULE, "ZENT", 0, 16},   {BLK_MODULE, "MAIN", 16, 64},    {BLK_SCREEN, "HELP", 32, 16},
      {BLK_FUNCTION, "MAIN", 16, 64}, {BLK_PROC, "P1", 64, 16},        {BLK_MODULE, "LAST", 80, 16},
      {BLK_MODULE, "", 96, 0},        {BLK_FUNCTION, "LAST", 80, 16},  {BLK_NATIVE_FN, "QXRAND", 0, 0},
      {BLK_NATIVE_PROC, "MYCMD", 0x12345678, 0},
  };
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.entries[i].type, want[i].type);
    EXPECT_EQ(d.entries[i].name_str(), want[i].name);
    EXPECT_EQ(d.entries[i].addr, want[i].addr);
    EXPECT_EQ(d.entries[i].size, want[i].size);
  }
  EXPECT_EQ(d.header.max_block_size, 64);
  EXPECT_EQ(d.header.start_block_size, 16);
  ASSERT_EQ(out.code.size(), 96u);
  // MAIN: RET, zeros to 16, the screen text, CR LF between lines, 1Ah, zeros; NOP; the procedure.
  Bytes main_block(out.code.begin() + 16, out.code.begin() + 80);
  Bytes want_main(64, 0);
  want_main[0] = 0xBF;
  const char text[] = "Line 1\r\nLine 2\x1A";
  // The text is 15 bytes without the literal's NUL, which leaves one zero before the NOP at 32.
  std::memcpy(want_main.data() + 16, text, sizeof text - 1);
  want_main[32] = 0xFF;
  want_main[48] = 1;
  want_main[49] = 2;
  EXPECT_EQ(main_block, want_main);
  EXPECT_EQ(find_block(d, BLK_SCREEN, "HELP", "MAIN"), 2);
  EXPECT_EQ(find_hashed(d, "MYCMD", BLK_NATIVE_PROC), 9);
}

TEST(Assembler, AllSixBuiltinsAndAnEmptyScreen) {
  AsmOutput out = build(".module\n RET\n.screen S\n.end\n.builtins\n");
  BlockDir d = dir_of(out);
  ASSERT_EQ(d.entries.size(), 9u);
  EXPECT_EQ(out.code[16], 0x1A);  // a screen without lines is its end mark alone
  const char* names[] = {"QXSRAND", "QXRAND", "ISPRTR", "CNTRECS", "QXSONG", "QXPRTSC"};
  // The module, the screen and the terminator come first, so the built-ins begin at index 3; four
  // are functions and the last two procedures.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d.entries[size_t(3 + i)].name_str(), names[i]);
    EXPECT_EQ(d.entries[size_t(3 + i)].type, i < 4 ? BLK_NATIVE_FN : BLK_NATIVE_PROC);
  }
}

TEST(Assembler, ModuleOfExactly65520BytesIsAccepted) {
  AsmOutput out = build(".module\n .align 65520\n RET\n .align 16\n .module B\n RET\n");
  // The first module: one RET padded to 16 (align of an already aligned offset adds nothing).
  EXPECT_EQ(dir_of(out).entries[0].size, 16);
  // 65520 is the largest multiple of 16 that the two-byte size field can hold.
  AsmOutput big = build(".module\n RET\n .align 65520\n");
  EXPECT_EQ(dir_of(big).entries[0].size, 65520);
}

// One refused source: the line is counted from 1 and the message is a fragment that the diagnostic
// has to contain.
struct ErrorCase {
  const char* src;
  int line;
  const char* message;
};

TEST(Assembler, SourceErrorsNameTheirLine) {
  // One byte more than the 4095 that inline data may have. too_long has to outlive the table,
  // which keeps a pointer into it.
  const std::string long_data = " APPEND \"" + std::string(4096, 'x') + "\"\n";
  const std::string too_long = ".module\n" + long_data;
  const ErrorCase cases[] = {
      {".module\n  FROB\n", 2, "unknown mnemonic 'FROB'"},
      {".module\n  JMP nowhere\n", 2, "unknown label 'nowhere'"},
      {".module\n\n  INT8 256\n", 3, "out of range"},
      {".module\n  INT8\n", 2, "expected a number or a label"},
      {".module\n  RET 1\n", 2, "unexpected '1'"},
      {".module\n  SETPTR 1 0, none\n", 2, "expected ','"},
      {"  RET\n", 1, "an instruction outside a module"},
      {"x: \n", 1, "outside a module"},
      {".module main\n", 1, "must be upper case"},
      {".module ABCDEFGHIJKLM\n", 1, "longer than 12 characters"},
      {".module\n RET\n.module A\n.module A\n", 4, "module A is already defined at line 3"},
      {".module\na: RET\na: RET\n", 3, "label 'a' is defined twice"},
      {".module\n.screen S\n \"x\"\n", 2, ".screen S has no .end"},
      {".module\n.end\n", 2, ".end without"},
      {".module\n \"text\"\n", 2, "only allowed inside .screen"},
      {".module\n.screen S\n \"x\"\n RET\n.end\n", 4, "mixes text lines"},
      {".module\n.screen S\n RET\n \"x\"\n.end\n", 4, "mixes text lines"},
      {".module\n.screen S\n.screen T\n", 3, "missing .end"},
      {".module\n.screen S\n.end\n.screen S\n.end\n", 4, "screen S is already defined at line 2"},
      {".module\n LIT currency 1.234\n", 2, "more decimals than 2"},
      {".module\n LIT currency 12a\n", 2, "not a decimal"},
      {".module\n LIT real x\n", 2, "expected a number"},
      {".module\n LIT real 1.5.5\n", 2, "not a real number"},
      {".module\n LIT bool 1\n", 2, "expected a literal"},
      {".module\n LIT text 5\n", 2, "needs a quoted text"},
      {".module\n LIT time 25:61\n", 2, "not a time"},
      {".module\n LIT integer 0x100000000\n", 2, "too large"},
      {".module\n LIT integer 0xFFFFFFFF\n", 2, "out of range"},
      {".module\n .text \"a\\q\"\n", 2, "unknown escape"},
      {".module\n .text \"abc\n", 2, "without its closing"},
      {".module\n .byte 1 # 2\n", 2, "unexpected character '#'"},
      {".module\n RET\n.app \"X\"\n", 3, "belongs to the header"},
      {".max_num_vars 0\n", 1, "out of range"},
      {".app \"ABCDEFGHIJKLMN\"\n", 1, "longer than 13"},
      {".max_block_size 16\n.module\n .byte 1\n .align 32\n RET\n", 1, "below the largest module"},
      {".start_block_size 32\n.module\n RET\n", 1, "differs from the size of the start module"},
      {".module\n RET\n.function NOSUCH\n", 3, "function NOSUCH: no module of that name"},
      {".function\n", 1, "needs the module's name"},
      {".module\n RET\n.builtin FOO\n", 3, "not a known routine"},
      {".module\n RET\n.builtins\n.module B\n", 4, ".module after the terminator"},
      {".module\n RET\n.builtins\n.function ZENT\n", 4, "after the built-in entries"},
      {".builtins\n", 1, "follow the modules"},
      {".module\n RET\n.terminator\n RET\n", 4, "outside a module"},
      {".module\n RET\n.module\n", 3, "only the first module may be left unnamed"},
      {"; nothing\n", 1, "has no .module"},
      {".module\n op 0x100\n", 2, "out of range"},
      {".module\n op RET\n", 2, "opcode number"},
      {".module\n JMP 70000\n", 2, "lies outside the block"},
      {".module\n STATS 1, [] flags 16\n", 2, "out of range"},
      {".module\n APPEND 5\n", 2, "expected inline data"},
      {".module\n .frob 1\n", 2, "unknown directive .frob"},
      {too_long.c_str(), 2, "exceeds 4095"},
      {".module\n RET\n .align 65536\n", 1, "at most 65535"},
      {".module\n.entry screen S, 0, 32\n RET\n", 2, "does not lie inside module ZENT"},
      {".module\n RET\n.hash_heads 1, 2\n", 3, "needs 64 values"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.src);
    AsmOutput out;
    // Known bytes placed here beforehand reveal a failed run that writes to its output.
    out.code = {1, 2, 3};
    AsmDiagnostic diag;
    EXPECT_FALSE(assemble(c.src, out, diag));
    EXPECT_EQ(diag.line, c.line) << diag.message;
    EXPECT_NE(diag.message.find(c.message), std::string::npos) << diag.message;
    EXPECT_EQ(out.code, (Bytes{1, 2, 3}));  // nothing written on failure
  }
}

}  // namespace
}  // namespace zent
