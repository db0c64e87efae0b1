// The instruction set, named once: X(opcode, mnemonic, operand layout, guard, status) for
// every opcode the instruction set defines. The opcode table, the dispatch table's check,
// the assembler's and disassembler's mnemonics, the expression compiler's opcode constants
// and the pending lists all derive from this list.
//   operand layout: an Operands member (vm/opcodes.h); guard: a Guard member;
//   status: Wired (the engine runs it), Pending (decoded, its operation not carried yet),
//   NotProvided (a command this engine does not carry: decoded, guarded, fatal error 30007).
#pragma once
#include <cstdint>

// Expands its argument X once per row, which lets one table feed several unlike pieces of code;
// below it becomes an enum and a run of tests. Rows are grouped by purpose, not by number, and
// their order does not change an opcode's value, because each row states its byte. The rows fill
// all 256 byte values, once each. Every row but the last ends in a backslash, so a row added at
// the end needs one on the row before it. Comments between rows must use the block form: a line
// comment would swallow the rows joined after it.
#define ZENT_OPCODES(X) \
  /* the function library, 01h-46h */ \
  X(0x01, ABS, None, None, Wired) \
  X(0x02, DIM, None, None, Wired) \
  X(0x03, EXP, None, None, Wired) \
  X(0x04, LOG, None, None, Wired) \
  X(0x05, LOG10, None, None, Wired) \
  X(0x06, SQRT, None, None, Wired) \
  X(0x07, AVE, B, None, Wired) \
  X(0x08, MAX, B, None, Wired) \
  X(0x09, MIN, B, None, Wired) \
  X(0x0A, MOD, None, None, Wired) \
  X(0x0B, SIGN, None, None, Wired) \
  X(0x0C, ACOS, None, None, Wired) \
  X(0x0D, ASIN, None, None, Wired) \
  X(0x0E, ATAN, None, None, Wired) \
  X(0x0F, ATAN2, None, None, Wired) \
  X(0x10, COS, None, None, Wired) \
  X(0x11, SIN, None, None, Wired) \
  X(0x12, TAN, None, None, Wired) \
  X(0x13, COSH, None, None, Wired) \
  X(0x14, SINH, None, None, Wired) \
  X(0x15, TANH, None, None, Wired) \
  X(0x16, AINT, None, None, Wired) \
  X(0x17, ANINT, None, None, Wired) \
  X(0x18, INT, None, None, Wired) \
  X(0x19, NINT, None, None, Wired) \
  X(0x1A, FLOAT, None, None, Wired) \
  X(0x1B, CTXT, None, None, Wired) \
  X(0x1C, ICHAR, None, None, Wired) \
  X(0x1D, CHAR, None, None, Wired) \
  X(0x1E, SFIL, None, None, Wired) \
  X(0x1F, SGET, None, None, Wired) \
  X(0x20, SLEN, None, None, Wired) \
  X(0x21, SLOC, None, None, Wired) \
  X(0x22, SMOVE, None, None, Wired) \
  X(0x23, SPUT, None, None, Wired) \
  X(0x24, STRIM, None, None, Wired) \
  X(0x25, ULC, None, None, Wired) \
  X(0x26, LUC, None, None, Wired) \
  X(0x27, ICAP1, None, None, Wired) \
  X(0x28, ICAP2, None, None, Wired) \
  X(0x29, CTR, None, None, Wired) \
  X(0x2A, LJS, None, None, Wired) \
  X(0x2B, RJS, None, None, Wired) \
  X(0x2C, RDATE, None, None, Wired) \
  X(0x2D, RTIME, None, None, Wired) \
  X(0x2E, JDATE, None, None, Wired) \
  X(0x2F, IDAY, None, None, Wired) \
  X(0x30, IDWK, None, None, Wired) \
  X(0x31, TDWK, None, None, Wired) \
  X(0x32, IMON, None, None, Wired) \
  X(0x33, TMON, None, None, Wired) \
  X(0x34, IYR, None, None, Wired) \
  X(0x35, IHR, None, None, Wired) \
  X(0x36, IMIN, None, None, Wired) \
  X(0x37, ISEC, None, None, Wired) \
  X(0x38, FV1, None, None, Wired) \
  X(0x39, FV2, None, None, Wired) \
  X(0x3A, PV1, None, None, Wired) \
  X(0x3B, PV2, None, None, Wired) \
  X(0x3C, PMT1, None, None, Wired) \
  X(0x3D, PMT2, None, None, Wired) \
  X(0x3E, RATE1, None, None, Wired) \
  X(0x3F, RATE2, None, None, Wired) \
  X(0x40, RATE3, None, None, Wired) \
  X(0x41, TERM1, None, None, Wired) \
  X(0x42, TERM2, None, None, Wired) \
  X(0x43, TERM3, None, None, Wired) \
  X(0x44, IFEQ, None, None, Wired) \
  X(0x45, IFLT, None, None, Wired) \
  X(0x46, IFGT, None, None, Wired) \
  /* literals and constants */ \
  X(0x64, PUSHREL, W, None, Wired) \
  X(0x65, PUSHABS, W, None, Wired) \
  X(0xBD, LIT, L, None, Wired) \
  X(0xFA, LITE, L, None, Wired) \
  X(0x84, TRUE, None, None, Wired) \
  X(0xA4, TRUE2, None, None, Wired) \
  X(0xA5, FALSE, None, None, Wired) \
  X(0xD3, ZERO, None, None, Wired) \
  X(0xD5, INT8, B, None, Wired) \
  X(0xD6, NULL, None, None, Wired) \
  /* control flow */ \
  X(0x5A, JMP, W, None, Wired) \
  X(0x5E, JMP2, W, None, Wired) \
  X(0x5F, JMP3, W, None, Wired) \
  X(0x6A, JMPA, W, None, Wired) \
  X(0xFE, BRANCH, W, None, Wired) \
  X(0x53, STEND, None, None, Wired) \
  X(0xF3, EVAL, None, None, Wired) \
  X(0x4F, RETEVAL, None, None, Wired) \
  X(0xC1, RETVAL, None, None, Wired) \
  X(0xBF, RET, None, None, Wired) \
  X(0xE8, RET2, None, None, Wired) \
  X(0xA7, RETPAIR, None, None, Wired) \
  X(0x58, CONDEND, None, None, Wired) \
  X(0xAD, CONDNOT, None, None, Wired) \
  X(0x59, RETTRUE, None, None, Wired) \
  X(0xF4, RETTRUE2, None, None, Wired) \
  X(0x6C, AND, None, None, Wired) \
  X(0x6D, OR, None, None, Wired) \
  X(0x6E, ANDNOT, None, None, Wired) \
  X(0x6F, ORNOT, None, None, Wired) \
  X(0xC3, RUN, B, None, Wired) \
  X(0x93, CHAIN, B, None, Wired) \
  X(0xE7, EXIT, None, None, Wired) \
  X(0xFF, NOP, None, None, Wired) \
  X(0x00, ERR, None, None, Wired) \
  X(0x5B, INVALID, None, None, Wired) \
  X(0xA8, INVALID2, None, None, Wired) \
  /* variables */ \
  X(0x66, DOTREF, None, None, Wired) \
  X(0xC2, AMPREF, None, None, Wired) \
  X(0x4E, VARVAL, None, None, Wired) \
  X(0x50, EVALREF, None, None, Wired) \
  X(0xCD, EVALREF2, None, None, Wired) \
  X(0x67, EXPECTVAR, None, None, Wired) \
  X(0x9C, EXPECTVAL, None, None, Wired) \
  X(0xA9, ASSIGN, None, None, Wired) \
  X(0x8C, ASSIGNCODE, None, None, Wired) \
  X(0x52, CLEAR, B, None, Wired) \
  X(0x8B, DECLARE, B, None, Wired) \
  X(0x5D, CALLFN, B, None, Wired) \
  X(0x5C, CALLCMD, B, None, Wired) \
  X(0xE6, EXPAND0, None, None, Wired) \
  X(0xE4, EXPAND1, None, None, Wired) \
  X(0xE5, EXPAND2, None, None, Wired) \
  X(0xE3, EXPAND3, None, None, Wired) \
  /* name resolution */ \
  X(0xE9, VAR, None, None, Wired) \
  X(0x51, VARZ, None, None, Wired) \
  X(0x85, VARORNAME, None, None, Wired) \
  X(0xC0, COLVAR, None, None, Wired) \
  X(0x56, COLVAR2, None, None, Wired) \
  X(0x55, COL2, None, None, Wired) \
  X(0xEA, ROWCOL, None, None, Wired) \
  X(0xA0, ROWCOL1, None, None, Wired) \
  /* operators */ \
  X(0x47, ADD, None, None, Wired) \
  X(0x48, SUB, None, None, Wired) \
  X(0x49, MUL, None, None, Wired) \
  X(0x4A, DIV, None, None, Wired) \
  X(0x4B, POW, None, None, Wired) \
  X(0x4D, PCT, None, None, Wired) \
  X(0x68, JOIN, None, None, Wired) \
  X(0x54, NEG, None, None, Wired) \
  X(0xAE, TOEXPECT, None, None, Wired) \
  X(0xB0, TOVALUE, None, None, Wired) \
  X(0x72, EQ, None, None, Wired) \
  X(0x73, NE, None, None, Wired) \
  X(0x74, GE, None, None, Wired) \
  X(0x75, GT, None, None, Wired) \
  X(0x76, LT, None, None, Wired) \
  X(0x77, LE, None, None, Wired) \
  X(0x79, EQA, None, None, Wired) \
  X(0x7A, NEA, None, None, Wired) \
  X(0x7B, GEA, None, None, Wired) \
  X(0x7C, GTA, None, None, Wired) \
  X(0x7D, LTA, None, None, Wired) \
  X(0x7E, LEA, None, None, Wired) \
  X(0x78, CONTAINS, None, None, Wired) \
  X(0xF0, NCONTAINS, None, None, Wired) \
  X(0xEE, BETWEEN, None, None, Wired) \
  X(0xEF, NBETWEEN, None, None, Wired) \
  X(0xF1, IN, B, None, Wired) \
  X(0xF2, NIN, B, None, Wired) \
  X(0x70, EXISTS, None, None, Wired) \
  X(0x71, FAILS, None, None, Wired) \
  X(0x7F, ROWEQ, None, None, Wired) \
  X(0x82, ROWLT, None, None, Wired) \
  X(0x83, ROWLE, None, None, Wired) \
  X(0x81, ROWGT, None, None, Wired) \
  X(0x80, ROWGE, None, None, Wired) \
  X(0x4C, ROWNE, None, None, Wired) \
  /* functions without a library opcode number below 47h */ \
  X(0xD7, DRIVE, None, None, Wired) \
  X(0xD8, PATH, None, None, Wired) \
  X(0xD9, DISKSP, None, None, Wired) \
  X(0xDA, FILE, None, None, Wired) \
  /* console and output */ \
  X(0x57, OUTPUT, B, None, Wired) \
  X(0x86, COLOR, B, None, Wired) \
  X(0x87, INPUT, B, None, Wired) \
  X(0x8D, SET, B, None, Wired) \
  X(0x8E, ERRMSG, B, None, Wired) \
  X(0x91, SHOWVAR, B, None, Wired) \
  X(0x92, SHOWMSG, B, None, Wired) \
  X(0x96, BEEP, None, None, Wired) \
  X(0x99, MENU, B, None, Wired) \
  X(0xB2, NEWPAGE, None, None, Wired) \
  X(0xB4, WAITKEY, None, None, Wired) \
  X(0xC4, TYPEFILE, None, None, Wired) \
  X(0xC5, SCREEN, B, None, Wired) \
  X(0xC6, WRITE, B, None, Wired) \
  X(0xD2, CLS, B, None, Wired) \
  /* database and other commands */ \
  X(0xB3, OPENDB, B, Command, Wired) \
  X(0x9F, CLOSEDB, None, Command, Wired) \
  X(0x60, USER, B, Command, Wired) \
  X(0x8A, SETVARS, B_D, Command, Wired) \
  X(0x94, APPEND, D, CommandChanges, Wired) \
  X(0x98, CHANGE, W_D, CommandChanges, Wired) \
  X(0xFB, DELETE, B, CommandChanges, Wired) \
  X(0xFC, DELROWS, D, CommandChanges, Wired) \
  X(0x61, REDEFINE, B, CommandChanges, Wired) \
  X(0xAB, RELOAD, None, Command, Wired) \
  X(0xAC, REMOVE, B, CommandChanges, Wired) \
  X(0xF5, PACK, B, CommandChanges, Wired) \
  X(0x97, BUILDKEY, None, CommandChanges, Wired) \
  X(0xBE, RENAME, B, CommandChanges, Wired) \
  X(0xCE, SHOWROWS, B_w_D, Command, Wired) \
  X(0xD4, SHOWCOLS, B_B_bytes_w_D, Command, Wired) \
  X(0x6B, DEFINE, W, CommandChanges, Wired) \
  X(0xCA, NEXTROW, B, Command, Wired) \
  X(0x8F, SETPTR, B_w_D, Command, Wired) \
  /* EDIT changes the database, BROWSE (B bit 7) does not: the decoder relaxes the guard. */ \
  X(0x69, EDIT, B_w_D, CommandChanges, Wired) \
  X(0x9A, ENTER, B, CommandChanges, Wired) \
  X(0xF6, EDITUSING, B_w_D, CommandChanges, Wired) \
  X(0xCB, REPORT, w_D, Command, Wired) \
  X(0xCC, PROJECT, B_w_D, CommandChanges, Wired) \
  X(0xED, CHOOSE, B, Command, Wired) \
  X(0x88, LIST, B, Command, Wired) \
  X(0xDC, SPACE, B, None, Wired) \
  X(0xDD, DIR, B, None, Wired) \
  X(0x9B, CHDIR, B, None, Wired) \
  X(0xAF, DELFILES, None, None, Wired) \
  X(0xDB, RENFILE, None, None, Wired) \
  X(0x9E, COPYFILE, B, None, Wired) \
  X(0xF8, STATS, B_D, Command, Wired) \
  X(0x95, BACKUP, w_w_D, Command, Wired) \
  X(0xCF, RESTORE, None, CommandChanges, Wired) \
  X(0xEB, LOAD, W, CommandChanges, Wired) \
  X(0x63, LOADLINE, L, CommandChanges, Wired) \
  X(0xFD, LOADBLOCK, W, CommandChanges, Wired) \
  /* commands this engine does not carry (named by their number) */ \
  X(0xC8, CMDC8, B, None, NotProvided) \
  X(0xE2, CMDE2, None, None, NotProvided) \
  X(0x90, CMD90, BBB, CommandChanges, NotProvided) \
  X(0xA3, CMDA3, B, CommandChanges, NotProvided) \
  X(0xD1, CMDD1, D, Command, NotProvided) \
  X(0xE0, CMDE0, B, Command, NotProvided) \
  X(0x89, CMD89, B, CommandChanges, NotProvided) \
  X(0xA1, CMDA1, B, CommandChanges, NotProvided) \
  X(0xA2, CMDA2, B, CommandChanges, NotProvided) \
  X(0xC9, CMDC9, B, CommandChanges, NotProvided) \
  X(0xB5, CMDB5, B, CommandChanges, NotProvided) \
  X(0xB6, CMDB6, B, CommandChanges, NotProvided) \
  X(0xB8, CMDB8, B, Command, NotProvided) \
  X(0xB9, CMDB9, W_W, CommandChanges, NotProvided) \
  X(0xC7, CMDC7, None, None, NotProvided) \
  X(0xD0, CMDD0, B, None, NotProvided) \
  X(0xDE, CMDDE, None, Command, NotProvided) \
  X(0xF7, CMDF7, B_D, Command, NotProvided) \
  X(0xF9, CMDF9, W, None, NotProvided) \
  X(0x62, CMD62, B, CommandChanges, NotProvided) \
  X(0x9D, CMD9D, None, None, NotProvided) \
  X(0xA6, CMDA6, None, None, NotProvided) \
  X(0xAA, CMDAA, None, None, NotProvided) \
  X(0xBA, CMDBA, B, CommandChanges, NotProvided) \
  X(0xBB, CMDBB, B, Command, NotProvided) \
  X(0xBC, CMDBC, B_D, CommandChanges, NotProvided) \
  X(0xDF, CMDDF, None, None, NotProvided) \
  X(0xEC, CMDEC, W, CommandChanges, NotProvided) \
  X(0xB1, CMDB1, B, None, NotProvided) \
  X(0xB7, CMDB7, B_w_D, Command, NotProvided) \
  X(0xE1, CMDE1, W, Command, NotProvided)

namespace zent {

// Every opcode by its mnemonic: Opcode::kADD is 47h.
enum class Opcode : uint8_t {
// Turns one row into one enumerator: X(0x47, ADD, None, None, Wired) becomes kADD = 0x47. Because
// ## takes its operand unexpanded, the NULL row gives kNULL even where NULL is defined as a macro.
// A helper that hands the mnemonic on to a further macro without # or ## would lose that and see
// NULL's replacement instead. The operands, guard and status columns are ignored here, so a
// misspelled operand layout or guard does not stop this header from compiling.
#define ZENT_OPCODE_ENUM(code, name, operands, guard, status) k##name = code,
  // Each mnemonic must be unique, since a repeated one would declare the same enumerator twice and
  // fail to compile. A repeated byte is not caught here: an enum may give two names the same
  // value, and both would then compare equal. A byte above 0xFF is rejected, because it does not
  // fit the uint8_t the enum is built on. The comma left after the last row is allowed in an
  // enumerator list.
  ZENT_OPCODES(ZENT_OPCODE_ENUM)
#undef ZENT_OPCODE_ENUM
};

// A scoped enum does not convert to an integer by itself, so code that needs the raw instruction
// byte goes through a cast such as this. Nothing is lost, as Opcode is stored in a uint8_t:
// byte_of(Opcode::kADD) is 0x47, or 71. Being constexpr, it can also stand where a constant is
// required, such as a case label.
constexpr uint8_t byte_of(Opcode o) { return static_cast<uint8_t>(o); }

// Wired, Pending and NotProvided must be spelled as in the last column of the list, because
// listed_status puts that word straight after OpcodeStatus::. A row whose status has no enumerator
// here fails to compile, so a new status has to be added in both places. Undefined is the value
// listed_status falls back to for a byte that no row names, so it does not belong in a row.
enum class OpcodeStatus : uint8_t { Wired, Pending, NotProvided, Undefined };

// The status the list gives an opcode (Undefined: not in the instruction set).
constexpr OpcodeStatus listed_status(uint8_t opcode) {
// Turns one row into a test that returns that row's status. The macro's parameter has to be named
// differently from the function's opcode: were both called opcode, the row's byte would replace
// both sides of the comparison, 0x01 == 0x01 would hold in the first row, and every byte would get
// the status of ABS. The comparison is between plain integers, so the function takes a raw byte
// and needs no cast to Opcode.
#define ZENT_OPCODE_STATUS(code, name, operands, guard, status) \
  if (opcode == code) return OpcodeStatus::status;
  // The rows become a run of if statements tried in list order, and the first match returns. For
  // 0x47 the tests fail until the ADD row, which returns Wired; for 0xC8 they go on to the CMDC8
  // row, which returns NotProvided. Were a byte listed twice, the earlier row would decide. A byte
  // whose row is taken out matches nothing and gets Undefined from the return behind the list.
  // Undefining the helper afterwards keeps its name out of the files that include this header,
  // while ZENT_OPCODES stays available to them.
  ZENT_OPCODES(ZENT_OPCODE_STATUS)
#undef ZENT_OPCODE_STATUS
  return OpcodeStatus::Undefined;
}

}  // namespace zent
