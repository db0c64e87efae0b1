// Dispatch forms compared on one bytecode loop: the engine's form (a 256-entry table of
// handler functions, each taking the machine and the opcode, with a "returning" flag
// tested after every instruction), a switch in one function, and computed goto. The
// handler bodies are the same inline functions in all three, so only dispatch differs.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

enum Op : uint8_t { PUSHV, PUSHC, ADD, MUL, SUB, LT, GT, BRF, STORE, JMP, RET, NOP };

struct Vm {
  const uint8_t* code = nullptr;
  uint32_t pc = 0;
  int64_t stack[64] = {};
  int sp = 0;
  int64_t vars[8] = {};
  bool returning = false;
  uint64_t executed = 0;
};

// Reads the little-endian word after the opcode without moving `pc`; each handler advances by its
// own instruction length.
inline uint16_t operand(Vm& m) {
  const uint16_t w = uint16_t(m.code[m.pc + 1] | (m.code[m.pc + 2] << 8));
  return w;
}
inline void do_pushv(Vm& m) { m.stack[m.sp++] = m.vars[m.code[m.pc + 1]]; m.pc += 2; }
// The cast sign-extends the word, so one PUSHC can load only -32768 to 32767.
inline void do_pushc(Vm& m) { m.stack[m.sp++] = int16_t(operand(m)); m.pc += 3; }
// Binary operators drop the right operand and overwrite the left one with the result: 7, 3 under
// SUB leaves 4.
inline void do_add(Vm& m) { --m.sp; m.stack[m.sp - 1] += m.stack[m.sp]; m.pc += 1; }
inline void do_mul(Vm& m) { --m.sp; m.stack[m.sp - 1] *= m.stack[m.sp]; m.pc += 1; }
inline void do_sub(Vm& m) { --m.sp; m.stack[m.sp - 1] -= m.stack[m.sp]; m.pc += 1; }
inline void do_lt(Vm& m) { --m.sp; m.stack[m.sp - 1] = m.stack[m.sp - 1] < m.stack[m.sp]; m.pc += 1; }
inline void do_gt(Vm& m) { --m.sp; m.stack[m.sp - 1] = m.stack[m.sp - 1] > m.stack[m.sp]; m.pc += 1; }
// The target is absolute and is taken when the popped value is zero; otherwise execution goes on
// after the 3-byte instruction.
inline void do_brf(Vm& m) { const uint16_t t = operand(m); m.pc = m.stack[--m.sp] ? m.pc + 3 : t; }
inline void do_store(Vm& m) { m.vars[m.code[m.pc + 1]] = m.stack[--m.sp]; m.pc += 2; }
inline void do_jmp(Vm& m) { m.pc = operand(m); }
// Only run_table reads this flag; the other two loops leave by a return statement of their own.
inline void do_ret(Vm& m) { m.returning = true; m.pc += 1; }
inline void do_nop(Vm& m) { m.pc += 1; }

// ---- the engine's form: table of handler functions ---------------------------------
using Handler = void (*)(Vm&, uint8_t);
// noinline keeps each handler a real function. The opcode argument is unused but stays in the
// signature, so that its passing is part of the measured cost.
#define HANDLER(name) \
  __attribute__((noinline)) void h_##name(Vm& m, uint8_t) { do_##name(m); }
HANDLER(pushv) HANDLER(pushc) HANDLER(add) HANDLER(mul) HANDLER(sub) HANDLER(lt) HANDLER(gt)
HANDLER(brf) HANDLER(store) HANDLER(jmp) HANDLER(ret) HANDLER(nop)
void h_bad(Vm&, uint8_t) { std::abort(); }

// Every slot is first set to h_bad, so a byte from 12 to 255 aborts instead of calling through an
// unset pointer.
struct Table {
  Handler h[256];
  Table() {
    for (auto& x : h) x = h_bad;
    h[PUSHV] = h_pushv; h[PUSHC] = h_pushc; h[ADD] = h_add; h[MUL] = h_mul; h[SUB] = h_sub;
    h[LT] = h_lt; h[GT] = h_gt; h[BRF] = h_brf; h[STORE] = h_store; h[JMP] = h_jmp; h[RET] = h_ret;
    h[NOP] = h_nop;
  }
};

__attribute__((noinline)) void run_table(Vm& m, const Table& t) {
  for (;;) {
    const uint8_t op = m.code[m.pc];
    ++m.executed;
    t.h[op](m, op);
    if (m.returning) break;
  }
}

// ---- switch ---------------------------------------------------------------------------
__attribute__((noinline)) void run_switch(Vm& m) {
  for (;;) {
    ++m.executed;
    switch (m.code[m.pc]) {
      case PUSHV: do_pushv(m); break;
      case PUSHC: do_pushc(m); break;
      case ADD: do_add(m); break;
      case MUL: do_mul(m); break;
      case SUB: do_sub(m); break;
      case LT: do_lt(m); break;
      case GT: do_gt(m); break;
      case BRF: do_brf(m); break;
      case STORE: do_store(m); break;
      case JMP: do_jmp(m); break;
      case RET: do_ret(m); return;
      case NOP: do_nop(m); break;
      default: std::abort();
    }
  }
}

// ---- computed goto (a GNU extension) -----------------------------------------------------
__attribute__((noinline)) void run_goto(Vm& m) {
  // Indexed by opcode, so the order must match enum Op exactly; a new opcode needs its label at
  // the same position.
  static void* const labels[] = {&&l_pushv, &&l_pushc, &&l_add, &&l_mul, &&l_sub, &&l_lt,
                                 &&l_gt,    &&l_brf,   &&l_store, &&l_jmp, &&l_ret, &&l_nop};
// Expanded after each body, so every instruction kind has its own indirect jump instead of sharing
// one at a loop head. The range check does the work of the switch's default, as the array ends at
// NOP.
#define NEXT                                  \
  do {                                        \
    ++m.executed;                             \
    const uint8_t op = m.code[m.pc];          \
    if (op > NOP) std::abort();               \
    goto* labels[op];                         \
  } while (0)
  NEXT;
l_pushv: do_pushv(m); NEXT;
l_pushc: do_pushc(m); NEXT;
l_add: do_add(m); NEXT;
l_mul: do_mul(m); NEXT;
l_sub: do_sub(m); NEXT;
l_lt: do_lt(m); NEXT;
l_gt: do_gt(m); NEXT;
l_brf: do_brf(m); NEXT;
l_store: do_store(m); NEXT;
l_jmp: do_jmp(m); NEXT;
l_nop: do_nop(m); NEXT;
l_ret: do_ret(m); return;
#undef NEXT
}

// The benchmark loop: while I < N { S = S + I*3; if S > 100000 { S = S - 99999 } I = I + 1 }
// vars: 0 I, 1 N, 2 S
std::vector<uint8_t> program() {
  // `w` writes the low byte first, as operand() reads it. The finished program is 52 bytes long.
  std::vector<uint8_t> c;
  auto b = [&](uint8_t x) { c.push_back(x); };
  auto w = [&](uint16_t x) { b(uint8_t(x)); b(uint8_t(x >> 8)); };
  const uint16_t loop = uint16_t(c.size());
  // Tests I < N. The exit address is not known yet, so a zero word is left at offset 6 and filled
  // in below.
  b(PUSHV); b(0); b(PUSHV); b(1); b(LT); b(BRF); const size_t done_at = c.size(); w(0);
  b(PUSHV); b(2); b(PUSHV); b(0); b(PUSHC); w(3); b(MUL); b(ADD); b(STORE); b(2);
  // The limit is built as 30000 + 30000 = 60000, since a single PUSHC cannot hold it. The branch
  // skips the subtraction when S is not above it.
  b(PUSHV); b(2); b(PUSHC); w(30000); b(PUSHC); w(30000); b(ADD); b(GT); b(BRF);
  const size_t skip_at = c.size(); w(0);
  b(PUSHV); b(2); b(PUSHC); w(29999); b(SUB); b(STORE); b(2);
  const uint16_t skip = uint16_t(c.size());
  b(PUSHV); b(0); b(PUSHC); w(1); b(ADD); b(STORE); b(0);
  b(JMP); w(loop);
  const uint16_t done = uint16_t(c.size());
  b(RET);
  // Fills in the two forward branches: the word at offset 30 gets 40, the start of the increment,
  // and the word at offset 6 gets 51, the RET.
  c[skip_at] = uint8_t(skip); c[skip_at + 1] = uint8_t(skip >> 8);
  c[done_at] = uint8_t(done); c[done_at + 1] = uint8_t(done >> 8);
  return c;
}

// Keeps the fastest of five runs, which is the one least disturbed by other load. The instruction
// count is the same in each run, so the last one serves for the division.
template <typename Run>
double measure(const char* name, const std::vector<uint8_t>& code, int64_t n, int64_t& s_out, Run run) {
  double best = 1e30;
  uint64_t executed = 0;
  for (int rep = 0; rep < 5; ++rep) {
    // A fresh machine per run resets I, S, the instruction count and the returning flag; a flag
    // left set would stop run_table after one instruction.
    Vm m;
    m.code = code.data();
    m.vars[1] = n;
    const auto t0 = std::chrono::steady_clock::now();
    run(m);
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (s < best) best = s;
    executed = m.executed;
    s_out = m.vars[2];
  }
  const double ns = best * 1e9 / double(executed);
  std::printf("  %-22s %6.2f ns/instruction  %7.1f M instructions/s\n", name, ns, double(executed) / best / 1e6);
  return ns;
}

}  // namespace

int main(int argc, char** argv) {
  // With n at 0 or below the loop body never runs, and only five instructions are timed.
  const int64_t n = argc > 1 ? std::atoll(argv[1]) : 20'000'000;
  const std::vector<uint8_t> code = program();
  const Table table;
  int64_t s1 = 0, s2 = 0, s3 = 0;
  std::printf("dispatch forms, %lld loop turns (best of 5):\n", static_cast<long long>(n));
  const double t = measure("function table (now)", code, n, s1, [&](Vm& m) { run_table(m, table); });
  const double s = measure("switch", code, n, s2, [&](Vm& m) { run_switch(m); });
  const double g = measure("computed goto", code, n, s3, [&](Vm& m) { run_goto(m); });
  // All three forms run the same bytecode, so a different S means that one of them executed it
  // wrongly and the timings cannot be compared.
  if (s1 != s2 || s2 != s3) {
    std::printf("results differ: %lld %lld %lld\n", (long long)s1, (long long)s2, (long long)s3);
    return 1;
  }
  // A positive difference means the form is faster than the table.
  std::printf("  switch saves %.2f ns, computed goto %.2f ns per instruction over the table\n", t - s, t - g);
  return 0;
}
