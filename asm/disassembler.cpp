#include "asm/disassembler.h"
#include "asm/text_code.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "asm/assembler.h"
#include "asm/literals.h"
#include "asm/source_text.h"
#include "platform/bytes.h"
#include "program/block_dir.h"
#include "vm/opcodes.h"

namespace zent {

namespace {

using asmb::quote_bytes;

std::string hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v);
  return b;
}
std::string hex4(unsigned v) {
  char b[12];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}
std::string label_name(uint32_t off) {
  char b[16];
  std::snprintf(b, sizeof b, "L%04X", off);
  return b;
}

// A block name as the assembler reads it back: bare when it lexes as one word.
std::string name_source(const std::string& n) {
  bool bare = !n.empty();
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) bare = false;
  if (bare && n[0] >= '0' && n[0] <= '9') {
    // A word starting with a digit lexes as a number: fine unless it looks like hex "0X..".
    if (n.size() > 1 && n[0] == '0' && n[1] == 'X') bare = false;
  }
  return bare ? n : quote_bytes(n);
}

// Inline bytes as data items: printable runs as strings, the rest as hex bytes.
std::string items_source(const uint8_t* p, size_t n) {
  std::string out = "[";
  size_t i = 0;
  bool first = true;
  while (i < n) {
    size_t j = i;
    while (j < n && p[j] >= 0x20 && p[j] < 0x7F) ++j;
    if (!first) out += ", ";
    first = false;
    if (j - i >= 3) {
      out += quote_bytes(std::string_view(reinterpret_cast<const char*>(p + i), j - i));
      i = j;
    } else {
      out += hex2(p[i]);
      ++i;
    }
  }
  return out + "]";
}

// One decoded line of a module: an instruction, or raw bytes that decode as none.
struct Line {
  uint32_t at;
  uint32_t len;
  bool raw;
};

// Length of the instruction at p within [p, end), or 0 when its operands overrun the end.
uint32_t instruction_length(const std::vector<uint8_t>& b, uint32_t p, uint32_t end) {
  const uint8_t op = b[p];
  uint32_t q = p + 1;
  auto need = [&](uint32_t n) { return q + n <= end; };
  auto word = [&](uint32_t at) { return uint32_t(rd16(b.data() + at)); };
  switch (opcode_table()[op].operands) {
    case Operands::None: break;
    case Operands::B: q += 1; break;
    case Operands::W: q += 2; break;
    case Operands::BBB: q += 3; break;
    case Operands::W_W: q += 4; break;
    case Operands::L:
      if (!need(2)) return 0;
      q += 2 + word(q);
      break;
    case Operands::D:
    case Operands::B_D:
    case Operands::W_D:
    case Operands::B_w_D:
    case Operands::w_D:
    case Operands::w_w_D: {
      const Operands l = opcode_table()[op].operands;
      q += l == Operands::D ? 0 : l == Operands::B_D ? 1 : l == Operands::B_w_D ? 3 : l == Operands::w_w_D ? 4 : 2;
      if (!need(2)) return 0;
      q += 2 + (word(q) & 0x0FFF);
      break;
    }
    case Operands::B_B_bytes_w_D:
      if (!need(2)) return 0;
      q += 2 + b[q + 1] + 2;
      if (!need(2)) return 0;
      q += 2 + (word(q) & 0x0FFF);
      break;
  }
  return q <= end ? q - p : 0;
}

class Disassembler {
 public:
  Disassembler(const BlockDir& dir, const std::vector<uint8_t>& code) : dir_(dir), code_(code) {}
  std::string run();

 private:
  const BlockDir& dir_;
  const std::vector<uint8_t>& code_;
  std::string out_;

  // The module being written.
  std::vector<uint8_t> bytes_;
  std::vector<Line> lines_;
  std::set<uint32_t> starts_;   // offsets that begin an instruction line
  std::set<uint32_t> targets_;  // offsets that jumps and code literals refer to

  void decode(uint32_t from, uint32_t to);
  void write_code(uint32_t from, uint32_t to);
  void write_raw(uint32_t from, uint32_t to, const char* indent);
  std::string operand_target(uint32_t target) const;
  std::string instruction_source(uint32_t p) const;
  void write_member(const BlockEntry& e, uint32_t module_addr);
  void write_module(size_t index, size_t end_index);
};

void Disassembler::decode(uint32_t from, uint32_t to) {
  uint32_t p = from;
  while (p < to) {
    uint32_t len = instruction_length(bytes_, p, to);
    if (len == 0) {
      for (uint32_t q = p; q < to; q += 16) lines_.push_back(Line{q, std::min<uint32_t>(16, to - q), true});
      return;
    }
    lines_.push_back(Line{p, len, false});
    starts_.insert(p);
    const uint8_t op = bytes_[p];
    if (op == 0x5A || op == 0x5E || op == 0x5F) targets_.insert((p + rd16(&bytes_[p + 1])) & 0xFFFF);
    else if (op == 0x6A || op == 0xFE || op == 0x65 || op == 0x64) targets_.insert(rd16(&bytes_[p + 1]));
    p += len;
  }
}

std::string Disassembler::operand_target(uint32_t target) const {
  return starts_.count(target) ? label_name(target) : hex4(target);
}

std::string Disassembler::instruction_source(uint32_t p) const {
  const uint8_t* b = bytes_.data();
  const uint8_t op = b[p];
  const OpcodeInfo& info = opcode_table()[op];
  std::string s(info.mnemonic);
  uint32_t q = p + 1;
  auto byte = [&] { return std::to_string(b[q++]); };
  auto word = [&] {
    std::string w = hex4(rd16(b + q));
    q += 2;
    return w;
  };
  auto data = [&] {
    const uint16_t lw = rd16(b + q);
    q += 2;
    const uint32_t n = lw & 0x0FFF, flags = lw >> 12;
    std::string d = n == 0 && flags == 0 ? "none" : items_source(b + q, n);
    if (flags) d += " flags " + std::to_string(flags);
    q += n;
    return d;
  };
  switch (info.operands) {
    case Operands::None: return s;
    case Operands::B: return s + " " + byte();
    case Operands::W: {
      const uint16_t w = rd16(b + q);
      if (op == 0x5A || op == 0x5E || op == 0x5F) return s + " " + operand_target((p + w) & 0xFFFF);
      if (op == 0x6A || op == 0xFE || op == 0x65 || op == 0x64) return s + " " + operand_target(w);
      return s + " " + word();
    }
    case Operands::BBB: {
      std::string a = byte(), c = byte();
      return s + " " + a + ", " + c + ", " + byte();
    }
    case Operands::W_W: {
      std::string a = word();
      return s + " " + a + ", " + word();
    }
    case Operands::L: {
      const uint32_t n = rd16(b + q);
      const uint8_t* v = b + q + 2;
      if (op == 0xBD || op == 0xFA) {
        const bool odd = op == 0xFA && (p + 3) % 2 != 0;
        if (!odd || (n >= 1 && v[0] == 0)) {
          auto lit = asmb::literal_source(v + (odd ? 1 : 0), n - (odd ? 1 : 0));
          if (lit) return s + " " + *lit;
        }
        return s + " " + items_source(v, n);
      }
      return s + " " + (n == 0 ? std::string("none") : items_source(v, n));
    }
    case Operands::D: return s + " " + data();
    case Operands::B_D: {
      std::string a = byte();
      return s + " " + a + ", " + data();
    }
    case Operands::W_D:
    case Operands::w_D: {
      std::string a = word();
      return s + " " + a + ", " + data();
    }
    case Operands::B_w_D: {
      std::string a = byte(), w = word();
      return s + " " + a + ", " + w + ", " + data();
    }
    case Operands::w_w_D: {
      std::string a = word(), c = word();
      return s + " " + a + ", " + c + ", " + data();
    }
    case Operands::B_B_bytes_w_D: {
      std::string a = byte();
      const uint32_t n = b[q++];
      std::string list = "[";
      for (uint32_t i = 0; i < n; ++i) list += (i ? ", " : "") + hex2(b[q + i]);
      list += "]";
      q += n;
      std::string w = word();
      return s + " " + a + ", " + list + ", " + w + ", " + data();
    }
  }
  return s;
}

// Raw bytes: text runs (printable characters, tabs and line ends) as .text, the rest as .byte;
// a .text line ends after each line feed.
void Disassembler::write_raw(uint32_t from, uint32_t to, const char* indent) {
  auto texty = [&](uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t'; };
  uint32_t q = from;
  while (q < to) {
    uint32_t run = q;
    while (run < to && texty(bytes_[run])) ++run;
    if (run - q >= 3) {
      uint32_t end = q;
      while (end < run && bytes_[end] != '\n') ++end;
      if (end < run) ++end;
      out_ += std::string(indent) + ".text " +
              quote_bytes(std::string_view(reinterpret_cast<const char*>(bytes_.data() + q), end - q)) + "\n";
      q = end;
      continue;
    }
    uint32_t end = q;
    while (end < to && end - q < 16) {
      uint32_t r = end;
      while (r < to && texty(bytes_[r])) ++r;
      if (r - end >= 3) break;
      ++end;
    }
    out_ += std::string(indent) + ".byte ";
    for (uint32_t i = q; i < end; ++i) out_ += (i > q ? ", " : "") + hex2(bytes_[i]);
    out_ += "\n";
    q = end;
  }
}

void Disassembler::write_code(uint32_t from, uint32_t to) {
  size_t first = 0;
  while (first < lines_.size() && lines_[first].at < from) ++first;
  size_t last = first;
  while (last < lines_.size() && lines_[last].at < to) ++last;
  std::vector<Line> region(lines_.begin() + long(first), lines_.begin() + long(last));
  // Trim trailing padding within this region only.
  uint32_t end = to;
  for (size_t i = region.size(); i > 0; --i) {
    const Line& l = region[i - 1];
    if (l.raw || l.len != 1 || bytes_[l.at] != 0 || to % 16 != 0 || l.at + 16 <= to || targets_.count(l.at)) break;
    end = l.at;
  }
  for (const Line& l : region) {
    if (l.at >= end) break;
    const bool labelled = !l.raw && targets_.count(l.at);
    if (labelled) {
      std::string lb = label_name(l.at) + ":";
      out_ += lb + std::string(lb.size() < 8 ? 8 - lb.size() : 1, ' ');
    } else {
      out_ += "        ";
    }
    if (l.raw) {
      out_ += ".byte ";
      for (uint32_t i = l.at; i < l.at + l.len; ++i) out_ += (i > l.at ? ", " : "") + hex2(bytes_[i]);
    } else {
      out_ += instruction_source(l.at);
    }
    out_ += "\n";
    uint16_t lw = 0;
    const uint8_t* data = nullptr;
    if (!l.raw && inline_d_operand(bytes_.data() + l.at, uint32_t(bytes_.size() - l.at), lw, data) && lw != 0)
      out_ += describe_condition(lw, data, lw & 0x0FFF, "        ");
  }
}

void Disassembler::write_member(const BlockEntry& e, uint32_t module_addr) {
  const uint32_t from = e.addr - module_addr, to = from + e.size;
  const char* kind = e.type == BLK_SCREEN ? "screen" : e.type == BLK_PROC ? "proc" : "menu";
  out_ += std::string(".") + kind + " " + name_source(e.name_str()) + "\n";
  // A text screen: lines joined by CR LF, one 1Ah, zero bytes to 16.
  if (e.type == BLK_SCREEN) {
    uint32_t last = to;
    while (last > from && bytes_[last - 1] == 0) --last;
    if (last > from && bytes_[last - 1] == 0x1A && ((last - from + 15) / 16) * 16 == e.size) {
      std::string_view body(reinterpret_cast<const char*>(bytes_.data() + from), last - 1 - from);
      size_t start = 0;
      bool any = false;
      while (true) {
        size_t crlf = body.find("\r\n", start);
        std::string_view line = body.substr(start, crlf == std::string_view::npos ? body.size() - start : crlf - start);
        if (body.empty() && !any) break;  // no lines at all
        out_ += "  " + quote_bytes(line) + "\n";
        any = true;
        if (crlf == std::string_view::npos) break;
        start = crlf + 2;
      }
      out_ += ".end\n";
      return;
    }
  }
  uint32_t end = to;
  while (end > from && bytes_[end - 1] == 0 && end - 1 > to - 16) --end;
  write_raw(from, end, "  ");
  out_ += ".end\n";
}

void Disassembler::write_module(size_t index, size_t end_index) {
  const BlockEntry& m = dir_.entries[index];
  out_ += "\n.module " + name_source(m.name_str()) + "\n";
  bytes_.assign(code_.begin() + long(m.addr), code_.begin() + long(m.addr + m.size));
  lines_.clear();
  starts_.clear();
  targets_.clear();

  // Members laid out in entry order, ascending and disjoint, are written in place.
  bool in_place = true;
  uint32_t pos = 0;
  for (size_t i = index + 1; i < end_index; ++i) {
    const BlockEntry& e = dir_.entries[i];
    if (e.type == BLK_FUNCTION || e.size == 0) continue;
    if (e.addr - m.addr < pos) in_place = false;
    pos = e.addr - m.addr + e.size;
  }

  auto member_line = [&](const BlockEntry& e) {
    const char* kind = e.type == BLK_SCREEN ? "screen" : e.type == BLK_PROC ? "proc" : "menu";
    out_ += std::string(".entry ") + kind + " " + name_source(e.name_str()) + ", " + hex4(e.addr - m.addr) + ", " +
            std::to_string(e.size) + "\n";
  };
  auto function_line = [&](const BlockEntry& e) {
    out_ += e.name_str() == m.name_str() ? std::string(".function\n") : ".function " + name_source(e.name_str()) + "\n";
  };

  if (!in_place) {
    decode(0, m.size);
    for (size_t i = index + 1; i < end_index; ++i) {
      const BlockEntry& e = dir_.entries[i];
      if (e.type == BLK_FUNCTION) function_line(e);
      else member_line(e);
    }
    write_code(0, m.size);
    return;
  }
  // Decode every code gap first so that labels are known before anything is written.
  pos = 0;
  for (size_t i = index + 1; i < end_index; ++i) {
    const BlockEntry& e = dir_.entries[i];
    if (e.type == BLK_FUNCTION || e.size == 0) continue;
    decode(pos, e.addr - m.addr);
    pos = e.addr - m.addr + e.size;
  }
  decode(pos, m.size);
  pos = 0;
  for (size_t i = index + 1; i < end_index; ++i) {
    const BlockEntry& e = dir_.entries[i];
    if (e.type == BLK_FUNCTION) { function_line(e); continue; }
    if (e.size == 0) { member_line(e); continue; }
    write_code(pos, e.addr - m.addr);
    write_member(e, m.addr);
    pos = e.addr - m.addr + e.size;
  }
  write_code(pos, m.size);
}

std::string Disassembler::run() {
  const DirHeader& h = dir_.header;
  std::string app(reinterpret_cast<const char*>(h.app_name.data()),
                  strnlen(reinterpret_cast<const char*>(h.app_name.data()), h.app_name.size()));
  out_ += "; block directory and code file, as zdis reads them\n";
  out_ += ".app " + quote_bytes(app) + "\n";
  out_ += ".code_mode " + std::to_string(h.code_mode) + "\n";
  out_ += ".copy_text " + std::to_string(h.copy_text) + "\n";
  out_ += ".max_num_vars " + std::to_string(h.max_num_vars) + "\n";
  out_ += ".max_text_vars " + std::to_string(h.max_text_vars) + "\n";
  out_ += ".text_heap_size " + std::to_string(h.text_heap_size) + "\n";
  out_ += ".temp_area_size " + std::to_string(h.temp_area_size) + "\n";
  out_ += ".mem_reserve " + std::to_string(h.mem_reserve) + "\n";
  uint16_t largest = 0;
  for (const BlockEntry& e : dir_.entries)
    if (e.type == BLK_MODULE) largest = std::max(largest, e.size);
  if (h.max_block_size != largest) out_ += ".max_block_size " + std::to_string(h.max_block_size) + "\n";

  const size_t k = dir_.entries.size();
  size_t i = 0;
  size_t terminator = k;
  while (i < k) {
    const BlockEntry& e = dir_.entries[i];
    if (e.type != BLK_MODULE) { ++i; continue; }
    if (e.name_str().empty()) { terminator = i; break; }
    size_t j = i + 1;
    while (j < k && dir_.entries[j].type != BLK_MODULE) ++j;
    write_module(i, j);
    i = j;
  }

  // After the terminator: functions, then the built-ins.
  bool functions_after = false;
  for (size_t j = terminator + 1; j < k; ++j)
    if (dir_.entries[j].type == BLK_FUNCTION) functions_after = true;
  out_ += "\n";
  if (functions_after) out_ += ".terminator\n";
  static const std::pair<const char*, uint8_t> standard[] = {
      {"QXSRAND", BLK_NATIVE_FN}, {"QXRAND", BLK_NATIVE_FN}, {"ISPRTR", BLK_NATIVE_FN},
      {"CNTRECS", BLK_NATIVE_FN}, {"QXSONG", BLK_NATIVE_PROC}, {"QXPRTSC", BLK_NATIVE_PROC}};
  size_t first_builtin = terminator + 1;
  while (first_builtin < k && dir_.entries[first_builtin].type == BLK_FUNCTION) {
    out_ += ".function " + name_source(dir_.entries[first_builtin].name_str()) + "\n";
    ++first_builtin;
  }
  bool is_standard = k - first_builtin == 6;
  for (size_t j = 0; is_standard && j < 6; ++j) {
    const BlockEntry& e = dir_.entries[first_builtin + j];
    is_standard = e.name_str() == standard[j].first && e.type == standard[j].second && e.addr == 0;
  }
  if (is_standard) {
    out_ += ".builtins\n";
  } else {
    for (size_t j = first_builtin; j < k; ++j) {
      const BlockEntry& e = dir_.entries[j];
      out_ += ".builtin " + name_source(e.name_str()) + (e.type == BLK_NATIVE_FN ? " fn" : " cmd");
      if (e.addr != 0) out_ += " " + hex4(e.addr);
      out_ += "\n";
    }
  }

  // Hash chains other than the assembler's own order are written out.
  BlockDir rebuilt = dir_;
  rebuild_hash_chains(rebuilt);
  bool same = rebuilt.header.hash_heads == h.hash_heads;
  for (size_t j = 0; same && j < k; ++j) same = rebuilt.entries[j].next == dir_.entries[j].next;
  if (!same) {
    out_ += ".hash_heads ";
    for (size_t b = 0; b < 64; ++b) out_ += (b ? ", " : "") + std::to_string(h.hash_heads[b]);
    out_ += "\n.hash_next ";
    for (size_t j = 0; j < k; ++j) out_ += (j ? ", " : "") + std::to_string(dir_.entries[j].next);
    out_ += "\n";
  }
  return out_;
}

}  // namespace

bool disassemble(const std::vector<uint8_t>& dir_bytes, const std::vector<uint8_t>& code, std::string& source,
                 std::string& error, std::string& warning) {
  BlockDir dir;
  if (!parse_block_dir(dir_bytes, code.size(), dir, error)) return false;
  Disassembler d(dir, code);
  source = d.run();
  warning.clear();

  AsmOutput again;
  AsmDiagnostic diag;
  if (!assemble(source, again, diag)) {
    warning = "the listing does not assemble (line " + std::to_string(diag.line) + ": " + diag.message + ")";
  } else if (again.code != code) {
    size_t at = 0;
    while (at < again.code.size() && at < code.size() && again.code[at] == code[at]) ++at;
    warning = "the listing reassembles to a different code file (first difference at byte " + std::to_string(at) +
              (code.size() > again.code.size() ? "; the code file has bytes after the last module)" : ")");
  } else if (again.dir != dir_bytes) {
    size_t at = 0;
    while (at < again.dir.size() && at < dir_bytes.size() && again.dir[at] == dir_bytes[at]) ++at;
    warning = "the listing reassembles to a different directory (first difference at byte " + std::to_string(at) +
              "; bytes after a name's terminator and the reserved header bytes are not kept)";
  }
  return true;
}

}  // namespace zent
