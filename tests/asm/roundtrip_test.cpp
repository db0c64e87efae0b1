// zdis output assembles back to the same bytes; the command-line tools behave.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "program/block_dir.h"
#include "vm/opcodes.h"

namespace zent {
namespace {

// Assembles source that is expected to be valid. A failure is recorded with its line but does not
// stop the test, since gtest's ASSERT macros need a void function; the caller then goes on with
// whatever out holds.
AsmOutput build(const std::string& src) {
  AsmOutput out;
  AsmDiagnostic diag;
  EXPECT_TRUE(assemble(src, out, diag)) << "line " << diag.line << ": " << diag.message;
  return out;
}

// Disassembles, checks that no warning is given, reassembles and compares.
std::string expect_round_trip(const AsmOutput& out) {
  std::string src, err, warn;
  EXPECT_TRUE(disassemble(out.dir, out.code, src, err, warn)) << err;
  EXPECT_EQ(warn, "");
  // The bytes are compared, not the text: the listing has its own label names and indentation, so
  // it need not equal the source it came from. The directory is compared too, as it holds the
  // names and hash chains.
  AsmOutput again = build(src);
  EXPECT_EQ(again.code, out.code) << src;
  EXPECT_EQ(again.dir, out.dir) << src;
  return src;
}

// One instruction of every opcode, with operands of its layout.
std::string every_opcode_source() {
  std::string s = ".module\ntop:\n";
  for (int op = 0; op < 256; ++op) {
    const OpcodeInfo& info = opcode_table()[size_t(op)];
    std::string line = "  " + std::string(info.mnemonic);
    switch (info.operands) {
      case Operands::None: break;
      case Operands::B: line += " 7"; break;
      case Operands::W:
        // Jumps and the two PUSH forms take a label, which the listing has to turn back into a
        // name; other W operands are plain numbers here.
        line += (op == 0x5A || op == 0x5E || op == 0x5F || op == 0x6A || op == 0xFE || op == 0x64 || op == 0x65)
                    ? " top" : " 0x1234";
        break;
      case Operands::BBB: line += " 1, 2, 3"; break;
      case Operands::L:
        line += op == 0xBD ? " text \"ABC\"" : op == 0xFA ? " currency -1.25" : " \"1,2\"";
        break;
      // The flags share a word with the data length, in its top four bits, so a nonzero value
      // checks that the two are kept apart.
      case Operands::D: line += " [\"WHERE\", 0] flags 1"; break;
      case Operands::B_D: line += " 3, none"; break;
      case Operands::W_D: line += " 0x0203, [1]"; break;
      case Operands::B_w_D: line += " 1, 0x0011, none"; break;
      case Operands::w_D: line += " 2, [9, 9]"; break;
      case Operands::w_w_D: line += " 1, 2, none"; break;
      case Operands::W_W: line += " 1, 0xFFFF"; break;
      case Operands::B_B_bytes_w_D: line += " 0, [1, 6], 0x8000, none"; break;
    }
    s += line + "\n";
  }
  return s;
}

TEST(RoundTrip, ProgramUsingEveryOpcodeOnce) {
  AsmOutput out = build(every_opcode_source());
  std::string src = expect_round_trip(out);
  for (int op = 0; op < 256; ++op)
    EXPECT_NE(src.find(std::string(opcode_table()[size_t(op)].mnemonic)), std::string::npos) << op;
  // The first instruction is the target of the jumps, so it got a label.
  EXPECT_NE(src.find("JMP L0000"), std::string::npos);
}

TEST(RoundTrip, MembersFunctionsLiteralsAndBuiltins) {
  const char* src =
      ".app \"SHOP\"\n.max_num_vars 64\n.max_block_size 256\n"
      ".module START\n"
      "  LIT integer -7\n LIT real 0.1\n LIT double 3.141592653589793\n LIT date null\n"
      "  LIT time 23:59:59\n LIT note \"a\\x01\\\"b\"\n LIT currency 0.05\n LIT text null\n"
      "  LIT [0x03, 0x00, 0x05, 0x00]\n"  // a text whose length does not fit: kept raw
      "  NOP\n LITE integer 3\n LITE [0x01]\n"
      "loop: PUSHREL cond\n BRANCH done\n JMP loop\n"
      "done: RET\n"
      "cond: LIT text \"N\"\n VAR\n INT8 0\n GT\n CONDEND\n"
      ".screen MENU1\n \"first line\"\n \"\"\n \"last \\\\ line\"\n.end\n"
      ".screen RAW\n .byte 1, 0x1A, 2\n.end\n"
      ".function\n"
      ".menu M\n .text \"menu text\"\n.end\n"
      "  ERR\n ERR\n"  // code after the members
      ".module \"1ST\"\n RET\n .entry proc EMPTY, 0, 0\n"
      ".terminator\n.function \"1ST\"\n"
      ".builtin QXSONG\n.builtin ODD fn 0x00010002\n";
  AsmOutput out = build(src);
  std::string text = expect_round_trip(out);
  EXPECT_NE(text.find(".screen MENU1\n  \"first line\"\n  \"\"\n  \"last \\\\ line\"\n.end"), std::string::npos) << text;
  EXPECT_NE(text.find("LIT currency 0.05"), std::string::npos) << text;
  EXPECT_NE(text.find("LIT time 23:59:59"), std::string::npos) << text;
  // The source quotes "1ST" and the listing does not, so the assembler has to read both forms as
  // the same name.
  EXPECT_NE(text.find(".terminator\n.function 1ST"), std::string::npos) << text;
}

TEST(RoundTrip, HashChainsInAnotherOrderAreKept) {
  AsmOutput out = build(".module\n RET\n.module AB\n RET\n.module BA\n RET\n");
  BlockDir d;
  std::string err;
  ASSERT_TRUE(parse_block_dir(out.dir, out.code.size(), d, err));
  // AB and BA share a bucket; chain BA first.
  const int b = block_name_hash("AB");
  // Entry 0 is the unnamed module, 1 is AB and 2 is BA. The bucket's head now points to 2, 2 links
  // to 1, and -1 ends the chain.
  d.header.hash_heads[size_t(b)] = 2;
  d.entries[2].next = 1;
  d.entries[1].next = -1;
  out.dir = serialize_block_dir(d);
  ASSERT_TRUE(parse_block_dir(out.dir, out.code.size(), d, err)) << err;
  std::string text = expect_round_trip(out);
  EXPECT_NE(text.find(".hash_heads"), std::string::npos);
}

TEST(RoundTrip, MembersOutOfOrderAreDeclaredOverTheModuleBytes) {
  AsmOutput out = build(".module\n RET\n.screen A\n \"a\"\n.end\n.screen B\n \"b\"\n.end\n");
  BlockDir d;
  std::string err;
  ASSERT_TRUE(parse_block_dir(out.dir, out.code.size(), d, err));
  // Each entry keeps its own offset and size, so only the directory order changes: B at 0x0020 now
  // comes before A at 0x0010. The code bytes stay as they were, hence the .entry lines expected
  // below.
  std::swap(d.entries[1], d.entries[2]);  // B's entry first, though it lies after A
  out.dir = serialize_block_dir(d);
  std::string text = expect_round_trip(out);
  EXPECT_NE(text.find(".entry screen B, 0x0020, 16\n.entry screen A, 0x0010, 16"), std::string::npos) << text;
}

TEST(RoundTrip, WhatTheSourceCannotExpressIsReported) {
  AsmOutput out = build(".module\n RET\n");
  std::string src, err, warn;
  std::vector<uint8_t> code = out.code;
  // Extra code is only a warning: disassemble succeeds, but its source would not rebuild this
  // byte. That is why expect_round_trip insists on an empty warn.
  code.push_back(0xEE);  // a byte after the last module
  ASSERT_TRUE(disassemble(out.dir, code, src, err, warn)) << err;
  EXPECT_NE(warn.find("bytes after the last module"), std::string::npos) << warn;

  std::vector<uint8_t> bad = out.dir;
  // A valid directory has 168 + 22 * k bytes, for example 190 for k = 1. One byte less, 189, fits
  // no k, so this is an error and not a warning.
  bad.pop_back();
  EXPECT_FALSE(disassemble(bad, out.code, src, err, warn));
  EXPECT_NE(err.find("168 + 22 * k"), std::string::npos) << err;
}

TEST(RoundTrip, TheDocumentedExampleAssembles) {
  std::ifstream f(std::string(ZENT_SOURCE_DIR) + "/docs/assembler.md");
  const std::string doc((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t start = doc.find("; demo.zas\n");
  // Also catches a document that could not be opened, because doc is then empty.
  ASSERT_NE(start, std::string::npos);
  const std::string src = doc.substr(start, doc.find("```", start) - start);
  AsmOutput out = build(src);
  BlockDir d;
  std::string err;
  ASSERT_TRUE(parse_block_dir(out.dir, out.code.size(), d, err)) << err;
  EXPECT_GE(find_block(d, BLK_SCREEN, "HELLO", "WORKER"), 0);
  expect_round_trip(out);
}

// ---- the programs ----

std::string run(const std::string& cmd, int& status) {
  std::string out;
  // stderr joins the output, because the tests match error messages. If popen fails, status keeps
  // what the caller put there, -1 at the first call.
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose gives a wait status, not the exit code: exit 1 arrives as 256 on Linux, and WEXITSTATUS
  // gets the 1 back. Anything but a normal exit yields -1.
  int rc = pclose(p);
  status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string temp_dir() {
  // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/zasm_test_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

TEST(Tools, ZasmWritesStemFilesAndZdisPrintsThemBack) {
  const std::string dir = temp_dir();
  {
    // The enclosing block closes the stream, so the text is written out before zasm reads it.
    std::ofstream f(dir + "/prog.src");
    f << ".module\n  LIT text \"X\"\n  LIT integer 1\n  ASSIGN\n  STEND\n  RET\n.builtins\n";
  }
  int status = -1;
  std::string msg = run(std::string(ZENT_BIN_DIR) + "/zasm " + dir + "/prog.src -o " + dir + "/APP", status);
  ASSERT_EQ(status, 0) << msg;
  std::ifstream ovl(dir + "/APP.OVL", std::ios::binary), dirf(dir + "/APP.DIR", std::ios::binary);
  std::vector<uint8_t> code((std::istreambuf_iterator<char>(ovl)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> dbytes((std::istreambuf_iterator<char>(dirf)), std::istreambuf_iterator<char>());
  // The same source through the library gives the expected bytes, so this text and the one written
  // to prog.src have to change together.
  AsmOutput lib = build(".module\n  LIT text \"X\"\n  LIT integer 1\n  ASSIGN\n  STEND\n  RET\n.builtins\n");
  EXPECT_EQ(code, lib.code);
  EXPECT_EQ(dbytes, lib.dir);

  const std::string zdis = std::string(ZENT_BIN_DIR) + "/zdis";
  // Opened just to see whether zdis was built; without it the listing checks are skipped.
  if (FILE* f = fopen(zdis.c_str(), "r")) {
    fclose(f);
    std::string listing = run(zdis + " " + dir + "/APP", status);
    EXPECT_EQ(status, 0) << listing;
    EXPECT_NE(listing.find("LIT integer 1"), std::string::npos) << listing;
    listing = run(zdis + " " + dir + "/NOSUCH", status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(listing.find("zdis: " + dir + "/NOSUCH.DIR: No such file or directory"), std::string::npos) << listing;
  }
}

TEST(Tools, ZasmReportsTheFileAndLineAndExits1) {
  const std::string dir = temp_dir();
  {
    std::ofstream f(dir + "/bad.src");
    f << ".module\n  RET\n  FROB 1\n";
  }
  int status = -1;
  std::string msg = run(std::string(ZENT_BIN_DIR) + "/zasm " + dir + "/bad.src -o " + dir + "/BAD", status);
  EXPECT_EQ(status, 1);
  // The whole output is compared, so a second message would fail. FROB is on the third line, after
  // a valid RET, and the output file must still be absent.
  EXPECT_EQ(msg, dir + "/bad.src:3: unknown mnemonic 'FROB'\n");
  std::ifstream ovl(dir + "/BAD.OVL");
  EXPECT_FALSE(ovl.good());  // nothing written
}

}  // namespace
}  // namespace zent
