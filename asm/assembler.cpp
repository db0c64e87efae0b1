/*
 * Turns assembler source text into a code image and a serialized block directory. run splits the
 * text into lines and tokens and sends each statement to directive or instruction, which append
 * bytes to the open module and leave fixups for expressions. close_module pads the module and
 * settles its fixups, so a label may be used before it is defined, but only inside its own module.
 * finish joins the modules, builds the directory from the entries in source order and parses it
 * back as a check. Errors are collected along the way, and assemble hands out a result only when
 * there are none.
 */
#include "asm/assembler.h"
#include "asm/text_code.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "asm/literals.h"
#include "asm/source_text.h"
#include "platform/bytes.h"
#include "program/block_dir.h"
#include "vm/opcodes.h"

namespace zent {

namespace asmb {
namespace {

// Modules are padded to 16 bytes before this limit is tested, so the largest module that passes
// has 65520 bytes; the next step, 65536, no longer fits the 16-bit size of a directory entry.
constexpr uint32_t kMaxModuleSize = 65535;
// The length word of D data keeps the byte count in its low 12 bits and the flags in the top 4,
// which caps the count at 4095.
constexpr size_t kMaxInlineData = 0x0FFF;

// One label in a sum; sign is 1 or -1 and multiplies the label's offset in resolve.
struct Term {
  int sign;
  std::string label;
};

// A constant plus labels with signs, resolved when the module's labels are all known.
struct Expr {
  int64_t constant = 0;
  std::vector<Term> labels;
};

// Abs stores the value itself after a check against min and max. RelToOpcode stores the target
// minus the jump's own offset, modulo 65536, and leaves min and max unused.
enum class FixKind { Abs, RelToOpcode };

// A field that was emitted as zero bytes and is filled in by close_module. It keeps its own line
// because the error, if any, shows up long after that line was read.
struct Fixup {
  uint32_t at;         // offset in the module of the field
  int width;           // 1, 2 or 4 bytes
  Expr expr;
  FixKind kind;
  uint32_t opcode_at;  // RelToOpcode: the jump's own offset
  int line;
  int64_t min, max;
};

// Labels and fixup positions are offsets from the module's first byte. addr, the module's place in
// the joined code, is known only in finish.
struct Module {
  std::string name;
  int line = 0;
  std::vector<uint8_t> bytes;
  std::map<std::string, uint32_t> labels;
  std::vector<Fixup> fixups;
  uint32_t addr = 0;
};

// Member stands for a screen, procedure or menu inside a module. A Function entry has no bytes of
// its own: finish gives it the address and size of the module it names.
enum class EntryKind { Module, Member, Function, Terminator, Builtin };

// A directory entry in the making. The order of these in entries_ becomes the order of the
// directory, and .hash_next must give its links in that same order.
struct PendingEntry {
  PendingEntry(EntryKind k, uint8_t t, std::string n, int l) : kind(k), type(t), name(std::move(n)), line(l) {}
  EntryKind kind;
  uint8_t type;
  std::string name;
  int line;
  int module = -1;                 // Module, Member: index into modules
  uint32_t offset = 0, size = 0;   // Member: range from the module's first byte
  bool declared_range = false;     // .entry: range given as expressions
  Expr offset_expr, size_expr;
  uint32_t addr = 0;               // Builtin
};

// Lets .builtin find a routine's type by name when neither fn nor cmd is written; .builtins adds
// the whole table in this order.
struct KnownBuiltin {
  const char* name;
  uint8_t type;
};
const KnownBuiltin kBuiltins[] = {
    {"QXSRAND", BLK_NATIVE_FN}, {"QXRAND", BLK_NATIVE_FN}, {"ISPRTR", BLK_NATIVE_FN},
    {"CNTRECS", BLK_NATIVE_FN}, {"QXSONG", BLK_NATIVE_PROC}, {"QXPRTSC", BLK_NATIVE_PROC},
};

const char* member_kind_name(uint8_t type) {
  return type == BLK_SCREEN ? "screen" : type == BLK_PROC ? "procedure" : "menu";
}

// Ends the assembly once the error limit is reached.
struct TooManyErrors {};

// Holds the state of one assembly from the first line to finish. Nothing resets it between
// sources, so each run needs a fresh object.
class Assembler {
 public:
  void run(std::string_view src, AsmOutput& out);
  std::vector<AsmDiagnostic> errors;

 private:
  // The phase moves only forward. Header directives need Header, modules can't start after the
  // terminator, and functions are still accepted after the terminator but not after the first
  // built-in.
  enum class Phase { Header, Modules, AfterTerminator, Builtins };

  DirHeader hdr_;
  std::string app_ = "ZENT";
  // These tell a size given in the source from one left out: finish checks a given size against
  // the modules and computes a missing one. The line numbers serve the messages of that late
  // check.
  bool have_max_ = false, have_start_ = false;
  int max_line_ = 0, start_line_ = 0;
  // Number of decimal places handed to parse_currency. A .currency_places line affects only the
  // currency literals after it.
  int currency_places_ = 2;
  TextCompiler text_compiler_;  // expressions and WHERE conditions written as text
  std::vector<Module> modules_;
  std::vector<PendingEntry> entries_;
  Phase phase_ = Phase::Header;
  // An index rather than a pointer, because modules_ can move its elements when a module is added.
  int cur_ = -1;  // the open module, -1 = none

  // The four member fields below are valid between begin_member and end_member; the entry is again
  // held by index since entries_ grows.
  bool in_member_ = false;
  size_t member_entry_ = 0;
  uint32_t member_start_ = 0;
  // Quoted screen lines wait here until .end, which joins them. A screen holds either such lines
  // or ordinary statements; this list and member_has_stmt_ let each kind reject the other.
  std::vector<std::string> screen_lines_;
  bool member_has_stmt_ = false;

  // Hash links given by hand. While both lists are empty, finish computes the chains itself.
  std::vector<int64_t> hash_heads_, hash_next_;
  int heads_line_ = 0, next_line_ = 0;

  // The line that error() reports. Code that runs after its line has passed uses a stored line
  // number instead.
  int line_ = 0;
  // Last line that held any token, so errors about the end of the source don't point at trailing
  // blank lines.
  int last_line_ = 1;
  // Value of '$': the module offset where the current statement starts. For an instruction that is
  // its opcode byte, even when '$' stands in a later operand.
  uint32_t stmt_start_ = 0;
  // Points at the token list of the current line, a local of run's loop. Tokens and references to
  // them die with the line, so anything kept longer must be copied.
  const std::vector<Token>* toks_ = nullptr;
  size_t pos_ = 0;

  [[noreturn]] void error(const std::string& msg) const { throw SourceError(line_, msg); }
  // Records an error and goes on with the next line, fixup or entry, up to the limit.
  void record(const SourceError& e) {
    // The error is stored before the limit is tested, so the one that reaches the limit is still
    // reported. TooManyErrors isn't a SourceError and so passes through the handlers that would
    // otherwise go on.
    errors.push_back(AsmDiagnostic{e.line, e.what()});
    if (errors.size() >= kAsmErrorLimit) throw TooManyErrors{};
  }

  // ---- token cursor ----
  bool at_end() const { return pos_ >= toks_->size(); }
  const Token* peek() const { return at_end() ? nullptr : &(*toks_)[pos_]; }
  // Takes the current token and moves on; what names the missing item in the message when the line
  // has ended.
  const Token& next(const char* what) {
    if (at_end()) error(std::string("expected ") + what);
    return (*toks_)[pos_++];
  }
  bool accept_punct(char c) {
    if (!at_end() && peek()->punct(c)) { ++pos_; return true; }
    return false;
  }
  void expect_punct(char c, const char* after) {
    if (!accept_punct(c)) error(std::string("expected '") + c + "' " + after);
  }
  // Only the token is put in lower case, so w must be given in lower case. Like accept_punct, it
  // moves the cursor only on a match, which lets callers try one word after another.
  bool accept_word(const char* w) {
    if (!at_end() && peek()->kind == Tok::Ident && lower(peek()->text) == w) { ++pos_; return true; }
    return false;
  }
  // Guards against leftover operands. It often runs after bytes were emitted, which does no harm
  // because a recorded error keeps the output from being handed out.
  void expect_end() {
    if (!at_end()) error("unexpected '" + peek()->text + "' at the end of the statement");
  }

  // ---- module bytes ----
  Module& mod() {
    if (cur_ < 0) error("code or data outside a module (write .module first)");
    return modules_[size_t(cur_)];
  }
  uint32_t here() { return uint32_t(mod().bytes.size()); }
  void emit8(uint8_t v) { mod().bytes.push_back(v); }
  // Low byte first: 0x1234 becomes 34 12. close_module writes the fixup fields in the same order.
  void emit16(uint16_t v) { emit8(uint8_t(v)); emit8(uint8_t(v >> 8)); }
  // Takes an offset, not a pointer, since the byte vector may have moved while data was appended
  // after the field.
  void patch16(uint32_t at, uint16_t v) { wr16(mod().bytes.data() + at, v); }
  void pad_to(uint32_t multiple) {
    while (here() % multiple != 0) emit8(0);
  }
  // Called before a statement emits its first byte. It sets '$' and, inside a member, marks the
  // body as made of statements, which stops end_member from adding the text form of a screen.
  void begin_statement() {
    Module& m = mod();
    stmt_start_ = uint32_t(m.bytes.size());
    if (in_member_) {
      if (!screen_lines_.empty())
        error("a screen body mixes text lines with other statements");
      member_has_stmt_ = true;
    }
  }

  // ---- expressions ----
  int64_t parse_integer(const Token& t) {
    const std::string& s = t.text;
    int64_t v = 0;
    size_t i = 0;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) { base = 16; i = 2; }
    if (i == s.size()) error("'" + s + "' is not a number");
    // The limit is tested after each digit, so v stays below 2^32 before the next multiplication
    // and can't overflow 64 bits. For "0x1F" v goes 1, then 1 * 16 + 15 = 31. A sign is not part
    // of the token; primary applies it.
    for (; i < s.size(); ++i) {
      char c = s[i];
      int d = c >= '0' && c <= '9' ? c - '0'
              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
              : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
              : -1;
      if (d < 0) error("'" + s + "' is not an integer");
      v = v * base + d;
      if (v > 0xFFFFFFFFLL) error("'" + s + "' is too large");
    }
    return v;
  }

  // Adds one operand to the sum. Numbers, characters and '$' are folded into the constant at once,
  // while a label is kept by name because its offset may not be known yet.
  void primary(Expr& e, int sign) {
    const Token& t = next("a number or a label");
    if (t.kind == Tok::Number) e.constant += sign * parse_integer(t);
    else if (t.kind == Tok::Char) e.constant += sign * t.value;
    else if (t.kind == Tok::Ident) e.labels.push_back(Term{sign, t.text});
    else if (t.punct('$')) e.constant += sign * int64_t(stmt_start_);
    else error("expected a number or a label, found '" + t.text + "'");
  }

  // Reads a sum of terms from left to right, with an optional sign in front. For "end - start + 2"
  // it returns the constant 2 and the labels +end and -start; with end at 40 and start at 10,
  // resolve later gives 32.
  Expr expr() {
    Expr e;
    int sign = 1;
    if (accept_punct('-')) sign = -1;
    else accept_punct('+');
    primary(e, sign);
    while (true) {
      if (accept_punct('+')) primary(e, 1);
      else if (accept_punct('-')) primary(e, -1);
      else break;
    }
    return e;
  }

  // For values needed while the line is being read, when later labels are still unknown. '$' is
  // allowed, as it is already a number.
  int64_t const_expr(const char* what) {
    Expr e = expr();
    if (!e.labels.empty()) error(std::string(what) + " must be a constant, not a label");
    return e.constant;
  }

  // Both bounds are inclusive. Callers narrow the result with a cast, so the bounds must fit the
  // target type.
  int64_t const_in(const char* what, int64_t min, int64_t max) {
    int64_t v = const_expr(what);
    if (v < min || v > max)
      error(std::string(what) + " " + std::to_string(v) + " is out of range (" + std::to_string(min) + ".." +
            std::to_string(max) + ")");
    return v;
  }

  // Reserves the field with zero bytes and leaves a fixup even for a plain constant, so that the
  // range check and the byte order live in one place, close_module. at must be taken before the
  // zeros are appended.
  void emit_expr(int width, const Expr& e, FixKind kind, int64_t min, int64_t max, uint32_t opcode_at = 0) {
    Module& m = mod();
    Fixup f{uint32_t(m.bytes.size()), width, e, kind, opcode_at, line_, min, max};
    for (int i = 0; i < width; ++i) emit8(0);
    m.fixups.push_back(std::move(f));
  }
  // The range covers signed and unsigned spelling: -1 and 255 both store the byte 0xFF. emit_w
  // does the same for words, where -1 and 65535 both store 0xFFFF.
  void emit_b() { emit_expr(1, expr(), FixKind::Abs, -128, 255); }
  void emit_w() { emit_expr(2, expr(), FixKind::Abs, -32768, 65535); }

  // Adds the offsets of the labels to the constant. It looks only in m, so equal label names in
  // two modules stay apart, and it reports the line passed in because line_ has moved on by then.
  int64_t resolve(const Module& m, const Expr& e, int line) const {
    int64_t v = e.constant;
    for (const Term& t : e.labels) {
      auto it = m.labels.find(t.label);
      if (it == m.labels.end())
        throw SourceError(line, "unknown label '" + t.label + "' in module " + m.name);
      v += t.sign * int64_t(it->second);
    }
    return v;
  }

  // ---- inline data ----
  // Items: expression (byte), string, word EXPR, dword EXPR; returns after ']'.
  void data_items() {
    // An empty list "[]" is valid and emits nothing. After a comma another item must follow.
    if (accept_punct(']')) return;
    while (true) {
      const Token* t = peek();
      if (t && t->kind == Tok::String) {
        ++pos_;
        for (char c : t->text) emit8(uint8_t(c));
      } else if (accept_word("word")) {
        emit_w();
      } else if (accept_word("dword")) {
        emit_expr(4, expr(), FixKind::Abs, INT32_MIN, UINT32_MAX);
      } else {
        emit_b();
      }
      if (accept_punct(']')) return;
      expect_punct(',', "or ']' between inline data items");
    }
  }

  // D (with_flags) or L operand that is not a literal: none, "text", [items] [flags N].
  void inline_data(bool is_d) {
    // The length word comes first but its value is known last, so a zero word holds the place and
    // is patched by offset.
    const uint32_t len_at = here();
    emit16(0);
    const Token* t = peek();
    if (!t) error("expected inline data: none, \"text\" or [items]");
    uint16_t flags = 0;
    if (accept_word("none")) {
      // length word 0
    } else if (is_d && accept_word("where")) {
      const Token* w = peek();
      if (!w || w->kind != Tok::String) error("where takes the condition as a quoted text");
      ++pos_;
      uint16_t header = 0;
      std::vector<uint8_t> data;
      std::string why;
      // The compiler supplies the complete header word along with the data, so the count and flags
      // logic below is skipped. A flags clause after the condition is therefore rejected by the
      // caller's expect_end.
      if (!text_compiler_.where(w->text, header, data, why)) error("the condition does not compile: " + why);
      for (uint8_t b : data) emit8(b);
      patch16(len_at, header);
      return;
    } else if (t->kind == Tok::String) {
      ++pos_;
      for (char c : t->text) emit8(uint8_t(c));
    } else if (accept_punct('[')) {
      data_items();
    } else {
      error("expected inline data: none, \"text\" or [items], found '" + t->text + "'");
    }
    if (is_d && accept_word("flags")) flags = uint16_t(const_in("the flags", 0, 15));
    // Takes off the 2 bytes of the length word itself.
    const uint32_t count = here() - len_at - 2;
    if (is_d && count > kMaxInlineData)
      error("inline data of " + std::to_string(count) + " bytes exceeds 4095");
    if (count > 0xFFFF) error("inline data of " + std::to_string(count) + " bytes exceeds 65535");
    // Five bytes with flags 2 give 5 | (2 << 12) = 0x2005. For L data flags stays 0, so the count
    // may use all 16 bits.
    patch16(len_at, uint16_t(count | (uint32_t(flags) << 12)));
  }

  // LIT / LITE operand: a typed literal or [raw bytes].
  void literal(uint32_t opcode_at, bool even) {
    const Token* t = peek();
    if (t && t->punct('[')) {  // raw bytes, exactly as written
      inline_data(false);
      return;
    }
    if (!t || t->kind != Tok::Ident || literal_type_by_name(t->text) == 0)
      error("expected a literal: integer, real, text, date, time, currency, double, note, or [bytes]");
    const int type = literal_type_by_name(t->text);
    ++pos_;
    // The literal would start 3 bytes after the opcode: one opcode byte and two length bytes. With
    // the opcode at 10 that is 13, so a zero byte at 13 moves the literal to 14. With the opcode
    // at 11 it starts at 14 without padding.
    const bool pad = even && (opcode_at + 3) % 2 != 0;
    std::vector<uint8_t> bytes;
    bool fixup4 = false;
    Expr value;
    // Tested before the type branches, so null works for every literal type.
    if (accept_word("null")) {
      bytes = literal_null(type);
    } else if (type == 3 || type == 8) {
      const Token& s = next("a quoted text");
      if (s.kind != Tok::String) error("a " + std::string(literal_type_name(type)) + " literal needs a quoted text");
      if (s.text.size() > 0xFFF0) error("the text literal is too long");
      bytes = literal_text(type, s.text);
    } else if (type == 2 || type == 7 || type == 6) {
      bool neg = false;
      if (accept_punct('-')) neg = true;
      else accept_punct('+');
      // The sign is a token of its own, so the number is parsed without it and negated afterwards.
      const Token& n = next("a number");
      if (n.kind != Tok::Number) error("expected a number, found '" + n.text + "'");
      if (type == 6) {
        std::string why;
        auto v = parse_currency(n.text, currency_places_, why);
        if (!v) error("currency " + n.text + ": " + why);
        bytes = literal_currency(neg ? -*v : *v);
      } else {
        char* end = nullptr;
        if (type == 2) {
          float f = std::strtof(n.text.c_str(), &end);
          // *end rejects text after the number, and isfinite rejects a value too large for a
          // float: 1e99 becomes infinity here, though it fits a double.
          if (*end != 0 || !std::isfinite(f)) error("'" + n.text + "' is not a real number");
          bytes = literal_real(neg ? -f : f);
        } else {
          double d = std::strtod(n.text.c_str(), &end);
          if (*end != 0 || !std::isfinite(d)) error("'" + n.text + "' is not a double number");
          bytes = literal_double(neg ? -d : d);
        }
      }
    } else {  // INTEGER, DATE, TIME: 32-bit signed, labels allowed
      const Token* n = peek();
      // A colon marks the hh:mm:ss form. Without one a time is read as an ordinary 32-bit
      // expression, like an integer or a date.
      if (type == 5 && n && n->kind == Tok::Number && n->text.find(':') != std::string::npos) {
        ++pos_;
        auto secs = parse_time_of_day(n->text);
        if (!secs) error("'" + n->text + "' is not a time hh:mm:ss");
        bytes = literal_fixed4(type, *secs);
      } else {
        value = expr();
        bytes = literal_fixed4(type, 0);
        fixup4 = true;
      }
    }
    // The pad byte counts as part of the length, so start + size still leads to the byte after the
    // literal.
    emit16(uint16_t(bytes.size() + (pad ? 1 : 0)));
    if (pad) emit8(0);
    const uint32_t start = here();
    for (uint8_t b : bytes) emit8(b);
    if (fixup4) {
      Module& m = mod();
      // The 4-byte value lies 2 bytes into the literal, and start is taken after the pad byte, so
      // the offset holds with and without padding.
      m.fixups.push_back(Fixup{start + 2, 4, value, FixKind::Abs, 0, line_, INT32_MIN, INT32_MAX});
    }
  }

  // ---- statements ----
  void instruction(const Token& mn);
  void directive(const std::string& d);
  void header_directive(const std::string& d);
  bool is_header_directive(const std::string& d) const;
  std::string block_name(const char* what);
  void start_module(const std::string& name);
  void close_module();
  void add_terminator();
  void enter_builtins();
  void begin_member(uint8_t type);
  void end_member();
  void finish(AsmOutput& out);
};

// Number tokens are accepted so that a name may begin with a digit. The checks keep the name short
// enough for finish to copy it into the fixed field without a further test, and leave room for one
// zero byte.
std::string Assembler::block_name(const char* what) {
  const Token& t = next(what);
  if (t.kind != Tok::Ident && t.kind != Tok::String && t.kind != Tok::Number)
    error(std::string("expected ") + what + ", found '" + t.text + "'");
  const std::string& n = t.text;
  if (n.empty()) error("an empty block name");
  if (n.size() > kBlockNameField - 1) error("block name '" + n + "' is longer than 12 characters");
  for (char c : n) {
    if (c == 0) error("a block name cannot hold a zero byte");
    if (c >= 'a' && c <= 'z') error("block name '" + n + "' must be upper case");
  }
  return n;
}

bool Assembler::is_header_directive(const std::string& d) const {
  static const char* const names[] = {"app", "code_mode", "copy_text", "max_num_vars", "max_text_vars",
                                      "text_heap_size", "temp_area_size", "mem_reserve", "max_block_size",
                                      "start_block_size"};
  for (const char* n : names)
    if (d == n) return true;
  return false;
}

void Assembler::header_directive(const std::string& d) {
  // The phase leaves Header at the first .module and doesn't return, so these values can't change
  // once code has been emitted.
  if (phase_ != Phase::Header) error("." + d + " belongs to the header, before the first .module");
  if (d == "app") {
    const Token& t = next("the application name in quotes");
    if (t.kind != Tok::String && t.kind != Tok::Ident) error("expected the application name");
    // finish copies the name into its field without testing the length again and relies on this
    // limit.
    if (t.text.size() > 13) error("the application name is longer than 13 characters");
    if (t.text.find('\0') != std::string::npos) error("the application name cannot hold a zero byte");
    app_ = t.text;
  } else if (d == "code_mode") {
    hdr_.code_mode = uint8_t(const_in("code_mode", 0, 255));
  } else if (d == "copy_text") {
    hdr_.copy_text = uint8_t(const_in("copy_text", 0, 255));
  } else if (d == "mem_reserve") {
    hdr_.mem_reserve = uint32_t(const_in("mem_reserve", 0, UINT32_MAX));
  } else {
    // The two block sizes may be 0, while the other 16-bit settings must be at least 1.
    const bool nonzero = d != "max_block_size" && d != "start_block_size";
    const uint16_t v = uint16_t(const_in(d.c_str(), nonzero ? 1 : 0, 65535));
    if (d == "max_num_vars") hdr_.max_num_vars = v;
    else if (d == "max_text_vars") hdr_.max_text_vars = v;
    else if (d == "text_heap_size") hdr_.text_heap_size = v;
    else if (d == "temp_area_size") hdr_.temp_area_size = v;
    else if (d == "max_block_size") { hdr_.max_block_size = v; have_max_ = true; max_line_ = line_; }
    else { hdr_.start_block_size = v; have_start_ = true; start_line_ = line_; }
  }
  expect_end();
}

// Opening a module closes the one before it, so its labels are settled and gone from reach before
// the new one begins. The Module entry is added at once, ahead of the members that follow it.
void Assembler::start_module(const std::string& name) {
  if (cur_ >= 0) close_module();
  Module m;
  m.name = name;
  m.line = line_;
  modules_.push_back(std::move(m));
  cur_ = int(modules_.size()) - 1;
  PendingEntry e{EntryKind::Module, BLK_MODULE, name, line_};
  e.module = cur_;
  entries_.push_back(e);
  phase_ = Phase::Modules;
}

// Runs once for each module, after its last statement. Padding comes first, so the size test and
// the member ranges below see the final size, and each module starts at a multiple of 16 in the
// joined code. This carries alignment up to 16 over from module to file.
void Assembler::close_module() {
  Module& m = modules_[size_t(cur_)];
  while (m.bytes.size() % 16 != 0) m.bytes.push_back(0);
  if (m.bytes.size() > kMaxModuleSize)
    record(SourceError(m.line, "module " + m.name + " is " + std::to_string(m.bytes.size()) +
                                   " bytes; a module holds at most 65535"));
  // The try is inside the loop, so each bad fixup gets its own message and the rest are still
  // settled.
  for (const Fixup& f : m.fixups) try {
    int64_t v = resolve(m, f.expr, f.line);
    if (f.kind == FixKind::RelToOpcode) {
      if (v < 0 || v > 65535)
        throw SourceError(f.line, "jump target " + std::to_string(v) + " lies outside the block");
      // The distance runs from the opcode byte, not from the next instruction, and wraps at 16
      // bits. A jump at 0x20 to a label at 0x10 stores -0x10 & 0xFFFF = 0xFFF0.
      v = (v - int64_t(f.opcode_at)) & 0xFFFF;
    } else if (v < f.min || v > f.max) {
      throw SourceError(f.line, "value " + std::to_string(v) + " is out of range (" + std::to_string(f.min) +
                                    ".." + std::to_string(f.max) + ")");
    }
    // The lowest byte goes first; the cast to unsigned makes the shift work on the two's
    // complement form, so -2 in two bytes gives FE FF.
    for (int i = 0; i < f.width; ++i) m.bytes[f.at + size_t(i)] = uint8_t(uint64_t(v) >> (8 * i));
  } catch (const SourceError& e) {
    record(e);
  }
  for (PendingEntry& e : entries_) try {
    // Only ranges written with .entry need work here, since they may name labels defined further
    // down. Members opened with .screen, .proc or .menu got their range in end_member.
    if (e.kind != EntryKind::Member || e.module != cur_ || !e.declared_range) continue;
    int64_t off = resolve(m, e.offset_expr, e.line), size = resolve(m, e.size_expr, e.line);
    if (off < 0 || size < 0 || off + size > int64_t(m.bytes.size()))
      throw SourceError(e.line, std::string(member_kind_name(e.type)) + " " + e.name + " does not lie inside module " +
                                    m.name);
    if (off % 16 != 0 || size % 16 != 0)
      throw SourceError(e.line, std::string(member_kind_name(e.type)) + " " + e.name +
                                    ": offset and size must be multiples of 16");
    e.offset = uint32_t(off);
    e.size = uint32_t(size);
  } catch (const SourceError& err) {
    record(err);
  }
  cur_ = -1;
}

// The Terminator entry ends the modules. Since it closes the open module, that module's fixups are
// settled here if no later .module did it.
void Assembler::add_terminator() {
  if (cur_ >= 0) close_module();
  entries_.push_back(PendingEntry{EntryKind::Terminator, BLK_MODULE, "", line_});
  phase_ = Phase::AfterTerminator;
}

// Adds the terminator when the source didn't write one. Later calls find the phase already at
// Builtins and add nothing.
void Assembler::enter_builtins() {
  if (in_member_) error("missing .end before the built-in entries");
  if (phase_ == Phase::Header) error("built-in entries follow the modules (no .module yet)");
  if (phase_ == Phase::Modules) add_terminator();
  phase_ = Phase::Builtins;
}

void Assembler::begin_member(uint8_t type) {
  if (in_member_) error("missing .end before this block");
  if (phase_ != Phase::Modules || cur_ < 0) error(std::string("a ") + member_kind_name(type) + " must lie inside a module");
  const std::string name = block_name("the block name");
  expect_end();
  // Must come before member_start_ is taken, so the member begins at a multiple of 16 and the
  // padding belongs to no member.
  pad_to(16);
  // The entry is added without a range to keep its place in source order; end_member fills in
  // offset and size.
  PendingEntry e{EntryKind::Member, type, name, line_};
  e.module = cur_;
  entries_.push_back(e);
  member_entry_ = entries_.size() - 1;
  member_start_ = here();
  screen_lines_.clear();
  member_has_stmt_ = false;
  in_member_ = true;
}

void Assembler::end_member() {
  if (!in_member_) error(".end without .screen, .proc or .menu");
  expect_end();
  PendingEntry& e = entries_[member_entry_];
  // Text lines are joined with CR LF between them and closed by 0x1A. The lines "AB" and "C" give
  // 41 42 0D 0A 43 1A, and padding brings that to 16 bytes. A screen without lines still gets its
  // 0x1A.
  if (e.type == BLK_SCREEN && !member_has_stmt_) {
    for (size_t i = 0; i < screen_lines_.size(); ++i) {
      if (i > 0) { emit8(0x0D); emit8(0x0A); }
      for (char c : screen_lines_[i]) emit8(uint8_t(c));
    }
    emit8(0x1A);
  }
  pad_to(16);
  e.offset = member_start_;
  // Taken after the padding, so the size is a multiple of 16, the same rule that close_module
  // enforces for .entry.
  e.size = here() - member_start_;
  in_member_ = false;
}

// Handles one directive up to the end of its line. Each branch returns, so reaching the bottom
// means the name is unknown.
void Assembler::directive(const std::string& d) {
  if (is_header_directive(d)) return header_directive(d);
  if (d == "currency_places") {
    currency_places_ = int(const_in("currency_places", 0, 15));
    return expect_end();
  }
  if (d == "module") {
    if (in_member_) error("missing .end before .module");
    if (phase_ == Phase::AfterTerminator || phase_ == Phase::Builtins)
      error(".module after the terminator or the built-in entries");
    std::string name;
    if (at_end()) {
      // The default name is offered only to the first module, as a second ZENT would clash in
      // finish.
      if (!modules_.empty()) error("only the first module may be left unnamed (it is then ZENT)");
      name = "ZENT";
    } else {
      name = block_name("the module name");
    }
    expect_end();
    return start_module(name);
  }
  if (d == "screen") return begin_member(BLK_SCREEN);
  if (d == "proc") return begin_member(BLK_PROC);
  if (d == "menu") return begin_member(BLK_MENU);
  if (d == "end") return end_member();
  if (d == "function") {
    if (in_member_) error("missing .end before .function");
    std::string name;
    // Without a name the function refers to the open module. A name may also refer to a module
    // defined further down, because finish looks it up.
    if (at_end()) {
      if (cur_ < 0) error(".function outside a module needs the module's name");
      name = modules_[size_t(cur_)].name;
    } else {
      name = block_name("the function's module name");
    }
    expect_end();
    if (phase_ == Phase::Header) error(".function before the first module");
    if (phase_ == Phase::Builtins) error(".function after the built-in entries (they come last)");
    entries_.push_back(PendingEntry{EntryKind::Function, BLK_FUNCTION, name, line_});
    return;
  }
  if (d == "terminator") {
    expect_end();
    if (in_member_) error("missing .end before .terminator");
    if (phase_ != Phase::Modules) error(".terminator needs a module before it, and only one terminator exists");
    return add_terminator();
  }
  if (d == "builtin") {
    enter_builtins();
    const std::string name = block_name("the routine's name");
    // Zero means that no type was found. A written fn or cmd wins over the table, so the table is
    // consulted only when both are absent.
    uint8_t type = 0;
    if (accept_word("fn")) type = BLK_NATIVE_FN;
    else if (accept_word("cmd")) type = BLK_NATIVE_PROC;
    else
      for (const KnownBuiltin& k : kBuiltins)
        if (name == k.name) type = k.type;
    if (type == 0) error("built-in " + name + " is not a known routine: write fn or cmd after its name");
    PendingEntry e{EntryKind::Builtin, type, name, line_};
    if (!at_end()) e.addr = uint32_t(const_in("the routine's address", 0, UINT32_MAX));
    expect_end();
    entries_.push_back(e);
    return;
  }
  if (d == "builtins") {
    expect_end();
    enter_builtins();
    for (const KnownBuiltin& k : kBuiltins) entries_.push_back(PendingEntry{EntryKind::Builtin, k.type, k.name, line_});
    return;
  }
  if (d == "entry") {
    if (in_member_) error("missing .end before .entry");
    if (phase_ != Phase::Modules || cur_ < 0) error(".entry must lie inside a module");
    uint8_t type = 0;
    if (accept_word("screen")) type = BLK_SCREEN;
    else if (accept_word("proc")) type = BLK_PROC;
    else if (accept_word("menu")) type = BLK_MENU;
    else error(".entry needs a kind: screen, proc or menu");
    PendingEntry e{EntryKind::Member, type, block_name("the block name"), line_};
    e.module = cur_;
    // Describes bytes that are written elsewhere in the module, so no bytes are emitted and no
    // .end follows. The two expressions are kept and resolved in close_module.
    e.declared_range = true;
    expect_punct(',', "after the name");
    stmt_start_ = here();
    e.offset_expr = expr();
    expect_punct(',', "after the offset");
    e.size_expr = expr();
    expect_end();
    entries_.push_back(e);
    return;
  }
  if (d == "hash_heads" || d == "hash_next") {
    std::vector<int64_t>& v = d == "hash_heads" ? hash_heads_ : hash_next_;
    if (!v.empty()) error("." + d + " is given twice");
    // -1 to 32766 fits the int16_t fields that finish copies the links into.
    do v.push_back(const_in("a hash link", -1, 32766));
    while (accept_punct(','));
    expect_end();
    if (d == "hash_heads" && v.size() != 64) error(".hash_heads needs 64 values, not " + std::to_string(v.size()));
    (d == "hash_heads" ? heads_line_ : next_line_) = line_;
    return;
  }
  // An expression written as text: its compiled code, fill and constant pool.
  if (d == "expr") {
    begin_statement();
    const Token* t = peek();
    if (!t || t->kind != Tok::String) error(".expr takes the expression as a quoted text");
    ++pos_;
    expect_end();
    std::vector<uint8_t> code;
    std::string why;
    if (!text_compiler_.expression(t->text, code, why)) error("the expression does not compile: " + why);
    for (uint8_t b : code) emit8(b);
    return;
  }
  // Data directives.
  if (d == "byte" || d == "word" || d == "dword" || d == "text" || d == "align") {
    begin_statement();
    if (d == "align") {
      // The lower limit of 1 keeps pad_to from dividing by zero. The alignment counts from the
      // start of the module.
      uint32_t n = uint32_t(const_in("the alignment", 1, 65536));
      expect_end();
      pad_to(n);
      return;
    }
    do {
      const Token* t = peek();
      if (t && t->kind == Tok::String && (d == "text" || d == "byte")) {
        ++pos_;
        for (char c : t->text) emit8(uint8_t(c));
      } else if (d == "text") {
        error(".text takes quoted texts");
      } else if (d == "byte") {
        emit_b();
      } else if (d == "word") {
        emit_w();
      } else {
        emit_expr(4, expr(), FixKind::Abs, INT32_MIN, UINT32_MAX);
      }
    } while (accept_punct(','));
    expect_end();
    return;
  }
  error("unknown directive ." + d);
}

// Encodes one instruction: the opcode byte, then the operands in the layout that the opcode table
// gives. The op form picks the opcode by number but goes through the same layout, so "op N" needs
// the same operands as the mnemonic.
void Assembler::instruction(const Token& mn) {
  int op;
  if (lower(mn.text) == "op") {
    const Token& n = next("an opcode number");
    if (n.kind != Tok::Number) error("op needs an opcode number such as 0x5B");
    int64_t v = parse_integer(n);
    // Only the upper bound needs a test, since parse_integer doesn't return negative values. It
    // also keeps the index into the opcode table valid.
    if (v > 255) error("opcode " + n.text + " is out of range (0..255)");
    op = int(v);
    accept_punct(',');
  } else {
    op = opcode_by_mnemonic(mn.text);
    if (op < 0) error("unknown mnemonic '" + mn.text + "'");
  }
  begin_statement();
  // Must be read before the opcode is emitted: relative jumps measure from it and literal uses it
  // to work out the padding.
  const uint32_t at = here();
  emit8(uint8_t(op));
  const Operands layout = opcode_table()[size_t(op)].operands;
  // For these opcodes the source names the target, as a label or an offset in the module, and the
  // fixup turns it into a distance.
  const bool relative = op == 0x5A || op == 0x5E || op == 0x5F;
  switch (layout) {
    case Operands::None:
      break;
    case Operands::B:
      emit_b();
      break;
    case Operands::W:
      if (relative) emit_expr(2, expr(), FixKind::RelToOpcode, 0, 0, at);
      else emit_w();
      break;
    case Operands::BBB:
      emit_b(); expect_punct(',', "after the first byte");
      emit_b(); expect_punct(',', "after the second byte");
      emit_b();
      break;
    case Operands::L:
      // These two opcodes take a typed literal or raw bytes. Only 0xFA asks for the literal to
      // start at an even offset.
      if (op == 0xBD || op == 0xFA) literal(at, op == 0xFA);
      else inline_data(false);
      break;
    case Operands::D:
      inline_data(true);
      break;
    case Operands::B_D:
      emit_b(); expect_punct(',', "before the inline data");
      inline_data(true);
      break;
    case Operands::W_D:
      emit_w(); expect_punct(',', "before the inline data");
      inline_data(true);
      break;
    case Operands::B_w_D:
      emit_b(); expect_punct(',', "after the byte");
      emit_w(); expect_punct(',', "before the inline data");
      inline_data(true);
      break;
    case Operands::w_D:
      emit_w(); expect_punct(',', "before the inline data");
      inline_data(true);
      break;
    case Operands::w_w_D:
      emit_w(); expect_punct(',', "after the first word");
      emit_w(); expect_punct(',', "before the inline data");
      inline_data(true);
      break;
    case Operands::W_W:
      emit_w(); expect_punct(',', "after the first word");
      emit_w();
      break;
    case Operands::B_B_bytes_w_D: {
      emit_b(); expect_punct(',', "after the first byte");
      // The count byte precedes the list, so it is emitted as 0 and set afterwards. It counts
      // bytes, not items: [1, word 2, "AB"] gives 1 + 2 + 2 = 5.
      const uint32_t count_at = here();
      emit8(0);
      expect_punct('[', "to open the list of item bytes");
      data_items();
      const uint32_t count = here() - count_at - 1;
      if (count > 255) error("the list of item bytes holds " + std::to_string(count) + " bytes; at most 255");
      mod().bytes[count_at] = uint8_t(count);
      expect_punct(',', "after the item bytes");
      emit_w(); expect_punct(',', "before the inline data");
      inline_data(true);
      break;
    }
  }
  expect_end();
}

void Assembler::run(std::string_view src, AsmOutput& out) {
  size_t start = 0;
  int line_no = 0;
  while (start <= src.size()) {
    size_t end = src.find('\n', start);
    if (end == std::string_view::npos) end = src.size();
    std::string_view text = src.substr(start, end - start);
    ++line_no;
    line_ = line_no;
    std::vector<Token> toks = tokenize_line(text, line_no);
    toks_ = &toks;
    pos_ = 0;
    if (!toks.empty()) try {
      last_line_ = line_no;
      // Sets '$' for statements that don't call begin_statement themselves.
      if (cur_ >= 0) stmt_start_ = here();
      // A label: name ':'
      if (toks.size() >= 2 && toks[0].kind == Tok::Ident && toks[1].punct(':')) {
        Module& m = mod();
        // emplace keeps the first definition. The label is stored before the rest of the line is
        // handled, so it stays defined even if the statement after it fails, and references to it
        // don't cause further errors.
        if (!m.labels.emplace(toks[0].text, uint32_t(m.bytes.size())).second)
          error("label '" + toks[0].text + "' is defined twice in module " + m.name);
        pos_ = 2;
      }
      if (!at_end()) {
        const Token& t = (*toks_)[pos_++];
        if (t.kind == Tok::Directive) {
          directive(t.text);
        } else if (t.kind == Tok::String) {
          if (!in_member_ || entries_[member_entry_].type != BLK_SCREEN)
            error("a quoted line is only allowed inside .screen");
          if (member_has_stmt_) error("a screen body mixes text lines with other statements");
          expect_end();
          screen_lines_.push_back(t.text);
        } else if (t.kind == Tok::Ident) {
          if (phase_ != Phase::Modules || cur_ < 0) error("an instruction outside a module");
          instruction(t);
        } else {
          error("expected a mnemonic or a directive, found '" + t.text + "'");
        }
      }
    } catch (const SourceError& e) {
      record(e);
    }
    if (end == src.size()) break;
    start = end + 1;
  }
  line_ = last_line_;
  try {
    // Runs even when errors were recorded, so problems with the structure as a whole are reported
    // in the same pass. The first such problem thrown by finish ends it.
    finish(out);
  } catch (const SourceError& e) {
    record(e);
  }
}

void Assembler::finish(AsmOutput& out) {
  if (in_member_) {
    const PendingEntry& e = entries_[member_entry_];
    throw SourceError(e.line, std::string(".") + (e.type == BLK_SCREEN ? "screen" : e.type == BLK_PROC ? "proc" : "menu") +
                                  " " + e.name + " has no .end");
  }
  if (modules_.empty()) throw SourceError(last_line_, "the source has no .module");
  // Closes the last module, so its fixups are settled before any size or address is used below.
  if (phase_ == Phase::Modules) add_terminator();

  // Names unique within their kind (members within their module).
  std::map<std::string, int> seen;
  for (const PendingEntry& e : entries_) {
    if (e.kind == EntryKind::Terminator) continue;
    // The type is part of the key, so a function may bear the name of its module. The module index
    // in a member's key lets two modules each have a member of the same name.
    std::string key = std::to_string(e.type) + ":" + (e.kind == EntryKind::Member ? std::to_string(e.module) : "") +
                      ":" + e.name;
    auto [it, fresh] = seen.emplace(key, e.line);
    if (!fresh) {
      const char* kind = e.kind == EntryKind::Module ? "module" : e.kind == EntryKind::Function ? "function"
                         : e.kind == EntryKind::Builtin ? "built-in" : member_kind_name(e.type);
      throw SourceError(e.line, std::string(kind) + " " + e.name + " is already defined at line " +
                                    std::to_string(it->second));
    }
  }

  // Code file layout.
  uint32_t addr = 0;
  uint16_t largest = 0;
  for (Module& m : modules_) {
    // Each module starts where the one before it ended. With sizes 32 and 48 the addresses are 0
    // and 32, and addr ends at 80, which becomes the terminator's address.
    m.addr = addr;
    addr += uint32_t(m.bytes.size());
    out.code.insert(out.code.end(), m.bytes.begin(), m.bytes.end());
    if (m.bytes.size() > largest) largest = uint16_t(m.bytes.size());
  }

  BlockDir dir;
  dir.header = hdr_;
  // Clearing the field first makes the bytes after a short name zero.
  std::memset(dir.header.app_name.data(), 0, dir.header.app_name.size());
  std::memcpy(dir.header.app_name.data(), app_.data(), app_.size());
  const uint16_t first_size = uint16_t(modules_[0].bytes.size());
  // A given maximum may be larger than needed but not smaller than the largest module. The start
  // size below must match the first module exactly.
  if (!have_max_) dir.header.max_block_size = largest;
  else if (hdr_.max_block_size < largest)
    throw SourceError(max_line_, "max_block_size " + std::to_string(hdr_.max_block_size) +
                                     " is below the largest module (" + std::to_string(largest) + " bytes)");
  if (!have_start_) dir.header.start_block_size = first_size;
  else if (hdr_.start_block_size != first_size)
    throw SourceError(start_line_, "start_block_size " + std::to_string(hdr_.start_block_size) +
                                       " differs from the size of the start module (" + std::to_string(first_size) + ")");

  for (const PendingEntry& p : entries_) {
    BlockEntry e;
    e.type = p.type;
    std::memcpy(e.name.data(), p.name.data(), p.name.size());
    switch (p.kind) {
      case EntryKind::Module:
        e.addr = modules_[size_t(p.module)].addr;
        e.size = uint16_t(modules_[size_t(p.module)].bytes.size());
        break;
      case EntryKind::Member:
        e.addr = modules_[size_t(p.module)].addr + p.offset;
        e.size = uint16_t(p.size);
        break;
      case EntryKind::Function: {
        const Module* m = nullptr;
        // At most one module can match, since equal module names were rejected above.
        for (const Module& x : modules_)
          if (x.name == p.name) m = &x;
        if (!m) throw SourceError(p.line, "function " + p.name + ": no module of that name");
        e.addr = m->addr;
        e.size = uint16_t(m->bytes.size());
        break;
      }
      case EntryKind::Terminator:
        e.addr = addr;
        break;
      case EntryKind::Builtin:
        e.addr = p.addr;
        break;
    }
    dir.entries.push_back(e);
  }

  // Line to name if the final check fails: the .hash_heads line when the links were written by
  // hand, otherwise the last line with content.
  int blame = last_line_;
  if (hash_heads_.empty() != hash_next_.empty())
    throw SourceError(hash_heads_.empty() ? next_line_ : heads_line_, ".hash_heads and .hash_next go together");
  if (!hash_heads_.empty()) {
    // Every entry needs a link, including the terminator, functions and built-ins, so adding any
    // of them changes how many values .hash_next must give.
    if (hash_next_.size() != dir.entries.size())
      throw SourceError(next_line_, ".hash_next gives " + std::to_string(hash_next_.size()) + " links for " +
                                        std::to_string(dir.entries.size()) + " entries");
    for (int b = 0; b < 64; ++b) dir.header.hash_heads[size_t(b)] = int16_t(hash_heads_[size_t(b)]);
    for (size_t i = 0; i < dir.entries.size(); ++i) dir.entries[i].next = int16_t(hash_next_[i]);
    blame = heads_line_;
  } else {
    rebuild_hash_chains(dir);
  }

  out.dir = serialize_block_dir(dir);
  BlockDir check;
  std::string why;
  // Reads the serialized directory back against the code size, so a directory that the parser
  // would refuse is reported as an assembly error.
  if (!parse_block_dir(out.dir, out.code.size(), check, why)) throw SourceError(blame, why);
}

}  // namespace
}  // namespace asmb

// Works on a local result and moves it to out only on success, so out keeps its old content after
// a failure. errors is replaced in either case. Reaching the error limit needs no extra entry, as
// the last error was stored before the throw.
bool assemble(std::string_view source, AsmOutput& out, std::vector<AsmDiagnostic>& errors) {
  AsmOutput result;
  asmb::Assembler a;
  try {
    a.run(source, result);
  } catch (const asmb::TooManyErrors&) {
  } catch (const asmb::SourceError& e) {
    a.errors.push_back(AsmDiagnostic{e.line, e.what()});
  }
  errors = std::move(a.errors);
  if (!errors.empty()) return false;
  out = std::move(result);
  return true;
}

bool assemble(std::string_view source, AsmOutput& out, AsmDiagnostic& diag) {
  std::vector<AsmDiagnostic> errors;
  if (assemble(source, out, errors)) return true;
  diag = errors.front();
  return false;
}

}  // namespace zent
