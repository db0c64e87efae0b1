// The instruction table: a sample of rows against the instruction set, and the names.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vm/opcodes.h"

namespace zent {
namespace {

// One expected table entry. op has to stay within 0 to 255, because the comparing loop casts it to
// size_t and uses it directly as the subscript.
struct Row {
  int op;
  const char* mnemonic;
  Operands operands;
  // CommandChanges marks a command that is skipped while the database is read-only. Command marks
  // one that still runs then, as REPORT does.
  Guard guard;
};

TEST(OpcodeTable, SampleRowsMatchTheInstructionSet) {
  using O = Operands;
  using G = Guard;
  // Layout and guard are checked here for the listed opcodes only; the next test covers the names
  // of the full table.
  const Row rows[] = {
      {0x00, "ERR", O::None, G::None},
      {0x01, "ABS", O::None, G::None},
      {0x07, "AVE", O::B, G::None},
      {0x08, "MAX", O::B, G::None},
      {0x09, "MIN", O::B, G::None},
      {0x22, "SMOVE", O::None, G::None},
      {0x46, "IFGT", O::None, G::None},
      {0x53, "STEND", O::None, G::None},
      {0x5A, "JMP", O::W, G::None},
      {0x5E, "JMP2", O::W, G::None},
      {0x5F, "JMP3", O::W, G::None},
      {0x63, "LOADLINE", O::L, G::CommandChanges},
      {0x64, "PUSHREL", O::W, G::None},
      {0x65, "PUSHABS", O::W, G::None},
      {0x69, "EDIT", O::B_w_D, G::CommandChanges},  // BROWSE (B bit 7) relaxes it in the decoder
      {0x6A, "JMPA", O::W, G::None},
      {0x6B, "DEFINE", O::W, G::CommandChanges},
      {0x72, "EQ", O::None, G::None},
      {0x79, "EQA", O::None, G::None},
      {0x84, "TRUE", O::None, G::None},
      {0x8A, "SETVARS", O::B_D, G::Command},
      {0x8F, "SETPTR", O::B_w_D, G::Command},
      {0x94, "APPEND", O::D, G::CommandChanges},
      {0x95, "BACKUP", O::w_w_D, G::Command},
      {0x98, "CHANGE", O::W_D, G::CommandChanges},
      {0x9B, "CHDIR", O::B, G::None},
      {0xA4, "TRUE2", O::None, G::None},
      {0xA5, "FALSE", O::None, G::None},
      {0xB3, "OPENDB", O::B, G::Command},
      {0xBD, "LIT", O::L, G::None},
      {0xC3, "RUN", O::B, G::None},
      {0xCB, "REPORT", O::w_D, G::Command},
      {0xCE, "SHOWROWS", O::B_w_D, G::Command},
      {0xCF, "RESTORE", O::None, G::CommandChanges},
      {0xD3, "ZERO", O::None, G::None},
      {0xD4, "SHOWCOLS", O::B_B_bytes_w_D, G::Command},
      {0xD5, "INT8", O::B, G::None},
      {0xD6, "NULL", O::None, G::None},
      {0xDA, "FILE", O::None, G::None},
      {0xDC, "SPACE", O::B, G::None},
      {0xEB, "LOAD", O::W, G::CommandChanges},
      {0xF3, "EVAL", O::None, G::None},
      {0xF8, "STATS", O::B_D, G::Command},
      {0xFA, "LITE", O::L, G::None},
      {0xFE, "BRANCH", O::W, G::None},
      {0xFF, "NOP", O::None, G::None},
      // commands the engine does not carry, with their operand layouts and guards
      {0xC8, "CMDC8", O::B, G::None},
      {0xE2, "CMDE2", O::None, G::None},
      {0x90, "CMD90", O::BBB, G::CommandChanges},
      {0xA3, "CMDA3", O::B, G::CommandChanges},
      {0xD1, "CMDD1", O::D, G::Command},
      {0xE0, "CMDE0", O::B, G::Command},
      {0x89, "CMD89", O::B, G::CommandChanges},
      {0xA1, "CMDA1", O::B, G::CommandChanges},
      {0xA2, "CMDA2", O::B, G::CommandChanges},
      {0xC9, "CMDC9", O::B, G::CommandChanges},
      {0xB5, "CMDB5", O::B, G::CommandChanges},
      {0xB6, "CMDB6", O::B, G::CommandChanges},
      {0xB8, "CMDB8", O::B, G::Command},
      {0xB9, "CMDB9", O::W_W, G::CommandChanges},
      {0xC7, "CMDC7", O::None, G::None},
      {0xD0, "CMDD0", O::B, G::None},
      {0xDE, "CMDDE", O::None, G::Command},
      {0xF7, "CMDF7", O::B_D, G::Command},
      {0xF9, "CMDF9", O::W, G::None},
      {0x62, "CMD62", O::B, G::CommandChanges},
      {0x9D, "CMD9D", O::None, G::None},
      {0xA6, "CMDA6", O::None, G::None},
      {0xAA, "CMDAA", O::None, G::None},
      {0xBA, "CMDBA", O::B, G::CommandChanges},
      {0xBB, "CMDBB", O::B, G::Command},
      {0xBC, "CMDBC", O::B_D, G::CommandChanges},
      {0xDF, "CMDDF", O::None, G::None},
      {0xEC, "CMDEC", O::W, G::CommandChanges},
      {0xB1, "CMDB1", O::B, G::None},
      {0xB7, "CMDB7", O::B_w_D, G::Command},
      {0xE1, "CMDE1", O::W, G::Command},
  };
  const auto& t = opcode_table();
  for (const Row& r : rows) {
    // Adds the mnemonic to a failure, since operand and guard values alone don't tell which row
    // they came from. EXPECT rather than ASSERT lets one run show each wrong column of each row.
    SCOPED_TRACE(r.mnemonic);
    EXPECT_EQ(t[size_t(r.op)].mnemonic, r.mnemonic);
    EXPECT_EQ(t[size_t(r.op)].operands, r.operands);
    EXPECT_EQ(t[size_t(r.op)].guard, r.guard);
  }
}

// Goes from opcode to name and back for the whole byte range. Names have to be unique because
// opcode_by_mnemonic returns a single opcode: with a shared name, one of its two owners would come
// back as the other.
TEST(OpcodeTable, EveryOpcodeHasAUniqueUpperCaseMnemonicThatFindsIt) {
  const auto& t = opcode_table();
  std::set<std::string> seen;
  int fallback = 0;
  for (int op = 0; op < 256; ++op) {
    const std::string m(t[size_t(op)].mnemonic);
    ASSERT_FALSE(m.empty()) << op;
    for (char c : m) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << m;
    EXPECT_TRUE(seen.insert(m).second) << "duplicate " << m;
    EXPECT_EQ(opcode_by_mnemonic(m), op);
    // rfind with position 0 tests the prefix only. OP9C would count as a fallback name, while
    // OPENDB starts the same way but has six characters and does not.
    if (m.size() == 4 && m.rfind("OP", 0) == 0) ++fallback;
  }
  // The instruction set names every opcode: no "OPxx" fallback is needed.
  EXPECT_EQ(fallback, 0);
  // Lookup ignores case, and -1 stands for not found. The name has to match in full: the trailing
  // blank in "JMP " is not trimmed, so a caller must cut out the bare word first.
  EXPECT_EQ(opcode_by_mnemonic("pushrel"), 0x64);
  EXPECT_EQ(opcode_by_mnemonic("Branch"), 0xFE);
  EXPECT_EQ(opcode_by_mnemonic("NOSUCH"), -1);
  EXPECT_EQ(opcode_by_mnemonic(""), -1);
  EXPECT_EQ(opcode_by_mnemonic("JMP "), -1);
}

TEST(OpcodeTable, OnlyDatabaseCommandsAndUnprovidedOnesAreGuarded) {
  const auto& t = opcode_table();
  // Operators, functions, control flow and console instructions never pass the guard.
  for (int op = 0x00; op <= 0x5F; ++op) EXPECT_EQ(t[size_t(op)].guard, Guard::None) << op;
  // Unguarded opcodes above the 0x5F range. 0xDD, for one, is a file command that may be reached
  // while another command runs, and it must leave that command's cmd_busy set.
  for (int op : {0xDC, 0xDD, 0x9B, 0xAF, 0xDB, 0x9E, 0x57, 0x8D, 0xC5, 0xD2}) EXPECT_EQ(t[size_t(op)].guard, Guard::None) << op;
  int changes = 0;
  // Each comparison adds 0 or 1. The sample rows hold all 13 commands of the second group but 7 of
  // the first 18, so this total is what notices a guard gained or lost on one of the other 11.
  for (int op = 0; op < 256; ++op) changes += t[size_t(op)].guard == Guard::CommandChanges;
  // 18 provided database-changing commands plus 13 not provided.
  EXPECT_EQ(changes, 18 + 13);
}

}  // namespace
}  // namespace zent
