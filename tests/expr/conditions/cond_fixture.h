// An engine with a value store; compiling conditions, rendering their code, and rows.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "platform/bytes.h"
#include "tests/support/hex_bytes.h"
#include "values/constants.h"
#include "values/formats.h"
#include "values/temp_area.h"

namespace zent::testing {

// One sequence of condition code as words: constants by their text (resolved from the
// origin of the invocation that holds them), groups in braces, instructions in hex.
inline std::string render_sequence(const uint8_t* code, size_t size, size_t pc) {
  const size_t origin = pc;
  std::string out;
  char buf[8];
  auto word = [&](const std::string& w) {
    if (!out.empty()) out += ' ';
    out += w;
  };
  while (pc < size) {
    const uint8_t op = code[pc];
    if (op == 0x64 && pc + 3 <= size) {
      const size_t at = origin + rd16(code + pc + 1);
      if (at < 2 || at + 2 > size || rd16(code + at - 2) != T_TEXT) return out + " <bad constant>";
      word(std::string(reinterpret_cast<const char*>(code + at + 2), rd16(code + at)));
      pc += 3;
    } else if (op == 0x5A && pc + 3 <= size) {
      const size_t body = pc + 3, end = pc + rd16(code + pc + 1);
      if (end + 4 > size || code[end] != 0x64 || rd16(code + end + 1) != body - origin || code[end + 3] != 0xF3)
        return out + " <bad group>";
      word("{" + render_sequence(code, size, body) + "}");
      pc = end + 4;
    } else if ((op == 0xF1 || op == 0xF2) && pc + 2 <= size) {
      std::snprintf(buf, sizeof buf, "%02X:%d", op, code[pc + 1]);
      word(buf);
      pc += 2;
    } else {
      std::snprintf(buf, sizeof buf, "%02X", op);
      word(buf);
      if (op == 0x58 || op == 0xAD || op == 0x59) return out;
      pc += 1;
    }
  }
  return out + " <no end>";
}

class CondTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e.opts.headless = true;
    ASSERT_TRUE(values_init(e, StoreSizes{}));
    e.vm.frames[0].temp_mark = temp_mark(e);
    e.vm.expect_type[0] = kAnyType;
  }

  Bytes compile(int mode, const std::string& text, size_t size = kWorkAreaSize) {
    work.assign(size, 0xEE);
    info = CompileInfo{};
    if (!expr_compile(e, mode, text, work.data(), work.size(), &info)) return {};
    return Bytes(work.begin(), work.begin() + long(info.size));
  }
  bool compiles(int mode, const std::string& text) { return !compile(mode, text).empty(); }

  // The compiled condition read back; fails the test when it does not compile or read.
  // The bytes are kept for the test's life, so that every view stays valid.
  CondView view(int mode, const std::string& text) {
    form = compile(mode, text);
    CondView v;
    EXPECT_FALSE(form.empty()) << text << ": " << (info.reason ? info.reason : "");
    if (!form.empty()) {
      kept.push_back(form);
      EXPECT_TRUE(cond_read(kept.back().data(), kept.back().size(), v)) << text;
    }
    return v;
  }
  // "first | second" sequences rendered.
  std::string sequences(int mode, const std::string& text) {
    const CondView v = view(mode, text);
    if (!v.code) return "<none>";
    return render_sequence(v.code, v.code_size, 3) + " | " + render_sequence(v.code, v.code_size, v.second_at);
  }

  Engine e;
  Bytes work, form;
  std::list<Bytes> kept;
  CompileInfo info;
};

// A row of named columns held in its own arena (type word, payload, as values are laid
// out everywhere), for tests that run conditions.
class TestRow : public RowSource {
 public:
  TestRow() { arena_.reserve(4096); }
  TestRow(const TestRow&) = delete;
  TestRow& operator=(const TestRow&) = delete;

  void set_integer(const std::string& name, int32_t v) {
    uint8_t p[4];
    wr32(p, uint32_t(v));
    put(name, T_INTEGER, p, 4);
  }
  void set_double(const std::string& name, double v) {
    uint8_t p[8];
    wrf64(p, v);
    put(name, T_DOUBLE, p, 8);
  }
  void set_text(const std::string& name, const std::string& s) {
    std::vector<uint8_t> p(2 + s.size() + (s.size() & 1), 0);
    wr16(p.data(), uint16_t(s.size()));
    std::memcpy(p.data() + 2, s.data(), s.size());
    put(name, T_TEXT, p.data(), p.size());
  }
  void set_typed(const std::string& name, int16_t type, uint32_t payload32) {
    uint8_t p[8] = {};
    wr32(p, payload32);
    put(name, type, p, fixed_width(type));
  }
  void set_null(const std::string& name, int16_t type) {
    uint8_t p[8] = {};
    if (type == T_TEXT || type == T_NOTE) {
      // The TEXT null form: length 4, marker.
      uint8_t t[6];
      wr16(t, 4);
      wr32(t + 2, kNullMarker);
      put(name, type, t, 6);
      return;
    }
    write_null_payload(type, p);
    put(name, type, p, fixed_width(type));
  }

  ValueRef column(Engine&, std::string_view name, ColumnFetch) override {
    std::string key(name);
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    auto it = columns_.find(key);
    return it == columns_.end() ? nullptr : arena_.data() + it->second;
  }

 private:
  void put(const std::string& name, int16_t type, const uint8_t* payload, size_t n) {
    if (arena_.size() & 1) arena_.push_back(0);
    const size_t at = arena_.size();
    ASSERT_LE(at + 2 + n, arena_.capacity());  // no reallocation: references stay valid
    arena_.resize(at + 2 + n);
    wr16(&arena_[at], uint16_t(type));
    std::memcpy(&arena_[at + 2], payload, n);
    std::string key = name;
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    columns_[key] = at + 2;
  }
  std::vector<uint8_t> arena_;
  std::map<std::string, size_t> columns_;
};

}  // namespace zent::testing
