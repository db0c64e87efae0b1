/*
 * Turns source text into compiled bytecode and shows compiled conditions as readable comment
 * lines. A TextCompiler owns a private engine and gives each compile a fresh work area, from which
 * the result is cut by its leading length word; engine failures come back as false plus a reason.
 * The free functions need no engine instance: one finds an instruction's inline condition bytes,
 * the other decodes such bytes into flags, lists and mnemonics. The header and data that where()
 * produces are the same pair that inline_d_operand() extracts and describe_condition() takes.
 */
#include "asm/text_code.h"

#include <optional>

#include "asm/literals.h"

#include "core/errors.h"
#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "values/value.h"
#include "values/value_store.h"
#include "vm/opcodes.h"

namespace zent {

TextCompiler::TextCompiler() : engine_(std::make_unique<Engine>()) {
  engine_->opts.headless = true;
  values_init(*engine_, StoreSizes{});
}

// Defined here because the header only forward-declares Engine, and unique_ptr needs the complete
// type to delete it.
TextCompiler::~TextCompiler() = default;

// On failure `code` keeps its old content and only `why` is set.
bool TextCompiler::expression(std::string_view text, std::vector<uint8_t>& code, std::string& why) {
  std::vector<uint8_t> work(kWorkAreaSize);
  CompileInfo info;
  try {
    if (!expr_compile_value(*engine_, text, work.data(), work.size(), &info)) {
      why = info.reason ? info.reason : "it does not compile";
      return false;
    }
  } catch (const ProgramEnd&) {
    // A ProgramEnd thrown by the compiler becomes an ordinary failure, so one bad expression does
    // not end the caller.
    why = "it does not compile";
    return false;
  }
  // The length word does not count itself: a length of 5 copies work[2] to work[6].
  const size_t length = rd16(work.data());
  code.assign(work.begin() + 2, work.begin() + 2 + long(length));
  return true;
}

bool TextCompiler::where(std::string_view text, uint16_t& header, std::vector<uint8_t>& data, std::string& why) {
  std::vector<uint8_t> work(kWorkAreaSize);
  CompileInfo info;
  try {
    if (!expr_compile(*engine_, kModeWhere, text, work.data(), work.size(), &info)) {
      why = info.reason ? info.reason : "it does not compile";
      return false;
    }
  } catch (const ProgramEnd&) {
    why = "it does not compile";
    return false;
  }
  // length word, kind byte, header, then what the header counts
  const size_t length = rd16(work.data());
  // The length counts the kind byte and the two header bytes, so a condition has at least 3.
  if (length < 3 || work[2] != kCondKind) {
    why = "the compiled form is not a condition";
    return false;
  }
  header = rd16(work.data() + 3);
  // The data starts after 2 length, 1 kind and 2 header bytes. A length of 10 leaves 7 bytes,
  // work[5] to work[11].
  data.assign(work.begin() + 5, work.begin() + 2 + long(length));
  if (data.size() > kCondLengthMask) {
    why = "the compiled condition exceeds 4095 bytes";
    return false;
  }
  return true;
}

// `q` is the offset of the length word, past the opcode and the operands before it. For B_D it is
// 2, so the data starts at byte 4.
bool inline_d_operand(const uint8_t* instr, uint32_t avail, uint16_t& length_word, const uint8_t*& data) {
  if (avail < 1) return false;
  uint32_t q = 1;
  switch (opcode_table()[instr[0]].operands) {
    case Operands::D: break;
    case Operands::B_D: q += 1; break;
    case Operands::W_D: case Operands::w_D: q += 2; break;
    case Operands::B_w_D: q += 3; break;
    case Operands::w_w_D: q += 4; break;
    case Operands::B_B_bytes_w_D:
      if (avail < 3) return false;
      // The second operand byte counts the bytes that follow it, then comes a word. With a count
      // of 4, q is 1 + 2 + 4 + 2 = 9.
      q += 2 + instr[2] + 2;
      break;
    default: return false;
  }
  if (q + 2 > avail) return false;
  length_word = rd16(instr + q);
  // Only the low 12 bits are the data length; the caller gets the whole word, upper bits included.
  if (q + 2 + (length_word & 0x0FFF) > avail) return false;
  data = instr + q + 2;
  return true;
}

namespace {

// The instructions of [p, p + n) as mnemonics with their operands; a push of a constant
// shows the constant (its offset counts from `origin`, `limit` bytes readable there).
std::string sequence_text(const uint8_t* p, uint32_t n, const uint8_t* origin, uint32_t limit) {
  std::string out;
  uint32_t q = 0;
  while (q < n) {
    const OpcodeInfo& info = opcode_table()[p[q]];
    uint32_t len = 1;
    switch (info.operands) {
      case Operands::None: break;
      case Operands::B: len = 2; break;
      case Operands::W: len = 3; break;
      case Operands::BBB: len = 4; break;
      case Operands::L: len = q + 3 <= n ? 3 + rd16(p + q + 1) : n - q; break;
      default: len = n - q; break;  // no condition code carries the other layouts
    }
    if (!out.empty()) out += ' ';
    out += std::string(info.mnemonic);
    if (len == 2 && q + 2 <= n) out += "(" + std::to_string(p[q + 1]) + ")";
    if (len == 3 && info.operands == Operands::W && q + 3 <= n) {
      const uint16_t w = rd16(p + q + 1);
      std::optional<std::string> lit;
      // Offsets include the 2-byte length field that is absent here, so w = 2 means the first byte
      // at `origin`. The limit check covers four bytes, the type word and a possible text length.
      if (p[q] == 0x64 && w >= 2 && w + 2u <= limit) {
        const uint8_t* at = origin + w - 2;
        const int16_t type = rd16s(at);
        size_t bytes = 2 + fixed_width(type);
        // Text takes a type word, a length word and its characters padded to an even count: 5
        // characters make 4 + 5 + 1 = 10 bytes.
        if (is_text_type(type)) bytes = 4 + rd16(at + 2) + (rd16(at + 2) & 1);
        if (bytes > 2 && w - 2u + bytes <= limit) lit = asmb::literal_source(at, bytes);
      }
      out += lit ? "(" + *lit + ")" : "(" + std::to_string(w) + ")";
    }
    const uint8_t op = p[q];
    q += len;
    // The caller passes everything up to the end of the code, so without this stop the bytes after
    // the sequence would be listed as instructions.
    if (op == 0x58 || op == 0xAD || op == 0x59) break;  // the sequence's end
  }
  return out;
}

}  // namespace

std::string describe_condition(uint16_t header, const uint8_t* data, size_t size, const char* indent) {
  CondView c;
  if (!cond_read_inline(header, data, size, c)) return {};
  std::string out = std::string(indent) + "; where:";
  if (c.has_limit()) out += " LIMIT " + std::string(c.limit_text);
  if (c.count_last()) out += " COUNT=LAST";
  if (c.has_groups()) out += " groups";
  if (c.in_variable()) out += " held in &" + std::string(c.variable);
  out += " " + std::to_string(c.lists.size()) + " list(s)\n";
  for (size_t i = 0; i < c.lists.size(); ++i) {
    const CondList& l = c.lists[i];
    out += std::string(indent) + ";   list " + std::to_string(i) + ": ";
    if (l.subselect) {
      out += "sub-select of " + std::string(l.column) + " in " + std::string(l.table) + "\n";
    } else {
      for (size_t k = 0; k < l.values.size(); ++k) out += (k ? ", " : "") + std::string(l.values[k]);
      out += "\n";
    }
  }
  for (int which = 1; which <= 2; ++which) {
    if (which == 1 ? !c.has_first() : !c.has_second()) continue;
    const CodeAddr a = c.sequence(which);
    // Skipping a start at or past the end also keeps the size passed below above zero.
    if (!a.base || a.pc >= a.size) continue;
    out += std::string(indent) + ";   sequence " + std::to_string(which) + ": " +
           sequence_text(a.base + a.pc, a.size - a.pc, a.base + a.pc, a.size - a.pc) + "\n";
  }
  return out;
}

}  // namespace zent
