#include "vm/opcodes.h"

#include <cctype>
#include <string>

namespace zent {

namespace {

struct Row {
  uint8_t op;
  const char* mnemonic;
  Operands operands;
  Guard guard;
};

using O = Operands;
using G = Guard;

// Function library 01h-46h, in opcode order.
const char* const kFunctionNames[0x46] = {
    "ABS",   "DIM",   "EXP",   "LOG",   "LOG10", "SQRT",  "AVE",   "MAX",   "MIN",   "MOD",
    "SIGN",  "ACOS",  "ASIN",  "ATAN",  "ATAN2", "COS",   "SIN",   "TAN",   "COSH",  "SINH",
    "TANH",  "AINT",  "ANINT", "INT",   "NINT",  "FLOAT", "CTXT",  "ICHAR", "CHAR",  "SFIL",
    "SGET",  "SLEN",  "SLOC",  "SMOVE", "SPUT",  "STRIM", "ULC",   "LUC",   "ICAP1", "ICAP2",
    "CTR",   "LJS",   "RJS",   "RDATE", "RTIME", "JDATE", "IDAY",  "IDWK",  "TDWK",  "IMON",
    "TMON",  "IYR",   "IHR",   "IMIN",  "ISEC",  "FV1",   "FV2",   "PV1",   "PV2",   "PMT1",
    "PMT2",  "RATE1", "RATE2", "RATE3", "TERM1", "TERM2", "TERM3", "IFEQ",  "IFLT",  "IFGT",
};

// Every opcode from 00h and 47h up that the instruction set names.
const Row kRows[] = {
    // literals and constants
    {0x64, "PUSHREL", O::W, G::None},
    {0x65, "PUSHABS", O::W, G::None},
    {0xBD, "LIT", O::L, G::None},
    {0xFA, "LITE", O::L, G::None},
    {0x84, "TRUE", O::None, G::None},
    {0xA4, "TRUE2", O::None, G::None},
    {0xA5, "FALSE", O::None, G::None},
    {0xD3, "ZERO", O::None, G::None},
    {0xD5, "INT8", O::B, G::None},
    {0xD6, "NULL", O::None, G::None},
    // control flow
    {0x5A, "JMP", O::W, G::None},
    {0x5E, "JMP2", O::W, G::None},
    {0x5F, "JMP3", O::W, G::None},
    {0x6A, "JMPA", O::W, G::None},
    {0xFE, "BRANCH", O::W, G::None},
    {0x53, "STEND", O::None, G::None},
    {0xF3, "EVAL", O::None, G::None},
    {0x4F, "RETEVAL", O::None, G::None},
    {0xC1, "RETVAL", O::None, G::None},
    {0xBF, "RET", O::None, G::None},
    {0xE8, "RET2", O::None, G::None},
    {0xA7, "RETPAIR", O::None, G::None},
    {0x58, "CONDEND", O::None, G::None},
    {0xAD, "CONDNOT", O::None, G::None},
    {0x59, "RETTRUE", O::None, G::None},
    {0xF4, "RETTRUE2", O::None, G::None},
    {0x6C, "AND", O::None, G::None},
    {0x6D, "OR", O::None, G::None},
    {0x6E, "ANDNOT", O::None, G::None},
    {0x6F, "ORNOT", O::None, G::None},
    {0xC3, "RUN", O::B, G::None},
    {0x93, "CHAIN", O::B, G::None},
    {0xE7, "EXIT", O::None, G::None},
    {0xFF, "NOP", O::None, G::None},
    {0x00, "ERR", O::None, G::None},
    {0x5B, "INVALID", O::None, G::None},
    {0xA8, "INVALID2", O::None, G::None},
    // variables
    {0x66, "DOTREF", O::None, G::None},
    {0xC2, "AMPREF", O::None, G::None},
    {0x4E, "VARVAL", O::None, G::None},
    {0x50, "EVALREF", O::None, G::None},
    {0xCD, "EVALREF2", O::None, G::None},
    {0x67, "EXPECTVAR", O::None, G::None},
    {0x9C, "EXPECTVAL", O::None, G::None},
    {0xA9, "ASSIGN", O::None, G::None},
    {0x8C, "ASSIGNCODE", O::None, G::None},
    {0x52, "CLEAR", O::B, G::None},
    {0x8B, "DECLARE", O::B, G::None},
    {0x5D, "CALLFN", O::B, G::None},
    {0x5C, "CALLCMD", O::B, G::None},
    {0xE6, "EXPAND0", O::None, G::None},
    {0xE4, "EXPAND1", O::None, G::None},
    {0xE5, "EXPAND2", O::None, G::None},
    {0xE3, "EXPAND3", O::None, G::None},
    // name resolution
    {0xE9, "VAR", O::None, G::None},
    {0x51, "VARZ", O::None, G::None},
    {0x85, "VARORNAME", O::None, G::None},
    {0xC0, "COLVAR", O::None, G::None},
    {0x56, "COLVAR2", O::None, G::None},
    {0x55, "COL2", O::None, G::None},
    {0xEA, "ROWCOL", O::None, G::None},
    {0xA0, "ROWCOL1", O::None, G::None},
    // operators
    {0x47, "ADD", O::None, G::None},
    {0x48, "SUB", O::None, G::None},
    {0x49, "MUL", O::None, G::None},
    {0x4A, "DIV", O::None, G::None},
    {0x4B, "POW", O::None, G::None},
    {0x4D, "PCT", O::None, G::None},
    {0x68, "JOIN", O::None, G::None},
    {0x54, "NEG", O::None, G::None},
    {0xAE, "TOEXPECT", O::None, G::None},
    {0xB0, "TOVALUE", O::None, G::None},
    {0x72, "EQ", O::None, G::None},
    {0x73, "NE", O::None, G::None},
    {0x74, "GE", O::None, G::None},
    {0x75, "GT", O::None, G::None},
    {0x76, "LT", O::None, G::None},
    {0x77, "LE", O::None, G::None},
    {0x79, "EQA", O::None, G::None},
    {0x7A, "NEA", O::None, G::None},
    {0x7B, "GEA", O::None, G::None},
    {0x7C, "GTA", O::None, G::None},
    {0x7D, "LTA", O::None, G::None},
    {0x7E, "LEA", O::None, G::None},
    {0x78, "CONTAINS", O::None, G::None},
    {0xF0, "NCONTAINS", O::None, G::None},
    {0xEE, "BETWEEN", O::None, G::None},
    {0xEF, "NBETWEEN", O::None, G::None},
    {0xF1, "IN", O::B, G::None},
    {0xF2, "NIN", O::B, G::None},
    {0x70, "EXISTS", O::None, G::None},
    {0x71, "FAILS", O::None, G::None},
    {0x7F, "ROWEQ", O::None, G::None},
    {0x82, "ROWLT", O::None, G::None},
    {0x83, "ROWLE", O::None, G::None},
    {0x81, "ROWGT", O::None, G::None},
    {0x80, "ROWGE", O::None, G::None},
    {0x4C, "ROWNE", O::None, G::None},
    // functions without a library opcode number below 47h
    {0xD7, "DRIVE", O::None, G::None},
    {0xD8, "PATH", O::None, G::None},
    {0xD9, "DISKSP", O::None, G::None},
    {0xDA, "FILE", O::None, G::None},
    // console and output
    {0x57, "OUTPUT", O::B, G::None},
    {0x86, "COLOR", O::B, G::None},
    {0x87, "INPUT", O::B, G::None},
    {0x8D, "SET", O::B, G::None},
    {0x8E, "ERRMSG", O::B, G::None},
    {0x91, "SHOWVAR", O::B, G::None},
    {0x92, "SHOWMSG", O::B, G::None},
    {0x96, "BEEP", O::None, G::None},
    {0x99, "MENU", O::B, G::None},
    {0xB2, "NEWPAGE", O::None, G::None},
    {0xB4, "WAITKEY", O::None, G::None},
    {0xC4, "TYPEFILE", O::None, G::None},
    {0xC5, "SCREEN", O::B, G::None},
    {0xC6, "WRITE", O::B, G::None},
    {0xD2, "CLS", O::B, G::None},
    // database and other commands
    {0xB3, "OPENDB", O::B, G::Command},
    {0x9F, "CLOSEDB", O::None, G::Command},
    {0x60, "USER", O::B, G::Command},
    {0x8A, "SETVARS", O::B_D, G::Command},
    {0x94, "APPEND", O::D, G::CommandChanges},
    {0x98, "CHANGE", O::W_D, G::CommandChanges},
    {0xFB, "DELETE", O::B, G::CommandChanges},
    {0xFC, "DELROWS", O::D, G::CommandChanges},
    {0x61, "REDEFINE", O::B, G::CommandChanges},
    {0xAB, "RELOAD", O::None, G::Command},
    {0xAC, "REMOVE", O::B, G::CommandChanges},
    {0xF5, "PACK", O::B, G::CommandChanges},
    {0x97, "BUILDKEY", O::None, G::CommandChanges},
    {0xBE, "RENAME", O::B, G::CommandChanges},
    {0xCE, "SHOWROWS", O::B_w_D, G::Command},
    {0xD4, "SHOWCOLS", O::B_B_bytes_w_D, G::Command},
    {0x6B, "DEFINE", O::W, G::CommandChanges},
    {0xCA, "NEXTROW", O::B, G::Command},
    {0x8F, "SETPTR", O::B_w_D, G::Command},
    // EDIT changes the database, BROWSE (B bit 7) does not: the decoder relaxes the guard.
    {0x69, "EDIT", O::B_w_D, G::CommandChanges},
    {0x9A, "ENTER", O::B, G::CommandChanges},
    {0xF6, "EDITUSING", O::B_w_D, G::CommandChanges},
    {0xCB, "REPORT", O::w_D, G::Command},
    {0xCC, "PROJECT", O::B_w_D, G::CommandChanges},
    {0xED, "CHOOSE", O::B, G::Command},
    {0x88, "LIST", O::B, G::Command},
    {0xDC, "SPACE", O::B, G::None},
    {0xDD, "DIR", O::B, G::None},
    {0x9B, "CHDIR", O::B, G::None},
    {0xAF, "DELFILES", O::None, G::None},
    {0xDB, "RENFILE", O::None, G::None},
    {0x9E, "COPYFILE", O::B, G::None},
    {0xF8, "STATS", O::B_D, G::Command},
    {0x95, "BACKUP", O::w_w_D, G::Command},
    {0xCF, "RESTORE", O::None, G::CommandChanges},
    {0xEB, "LOAD", O::W, G::CommandChanges},
    {0x63, "LOADLINE", O::L, G::CommandChanges},
    {0xFD, "LOADBLOCK", O::W, G::CommandChanges},
    // commands this engine does not carry (named by their number)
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

// Mnemonics of opcodes without a row: "OP" and two hex digits.
struct Table {
  std::array<OpcodeInfo, 256> info{};
  std::array<std::string, 256> fallback_names{};

  Table() {
    static const char* hex = "0123456789ABCDEF";
    for (int op = 0; op < 256; ++op) {
      fallback_names[op] = std::string("OP") + hex[op >> 4] + hex[op & 15];
      info[op] = OpcodeInfo{fallback_names[op], Operands::None, Guard::None};
    }
    for (int op = 1; op <= 0x46; ++op) {
      bool counted = op == 0x07 || op == 0x08 || op == 0x09;  // AVE, MAX, MIN carry a count
      info[op] = OpcodeInfo{kFunctionNames[op - 1], counted ? Operands::B : Operands::None, Guard::None};
    }
    for (const Row& r : kRows) info[r.op] = OpcodeInfo{r.mnemonic, r.operands, r.guard};
  }
};

const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

const std::array<OpcodeInfo, 256>& opcode_table() { return table().info; }

int opcode_by_mnemonic(std::string_view mnemonic) {
  const auto& info = opcode_table();
  for (int op = 0; op < 256; ++op) {
    std::string_view m = info[op].mnemonic;
    if (m.size() != mnemonic.size()) continue;
    bool same = true;
    for (size_t i = 0; i < m.size() && same; ++i)
      same = std::toupper(static_cast<unsigned char>(mnemonic[i])) == static_cast<unsigned char>(m[i]);
    if (same) return op;
  }
  return -1;
}

}  // namespace zent
