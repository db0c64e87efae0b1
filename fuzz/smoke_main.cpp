// The short form of a fuzz target for the test suite: the seeds given, a few mutations of each
// and a few random inputs, run through the target's entry point once each. A target that traps,
// crashes or hangs fails the test; long fuzzing is `make fuzz`.
//   smoke_<target> [SEED ...]   SEED: a file taken whole, or X.DIR of an assembled program
//                               (taken with X.OVL as the directory-and-code form)
//   ZENT_FUZZ_SMOKE_RUNS: mutations per seed and random inputs (default 40)
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

bool read_file(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// A seed file; X.DIR with X.OVL beside it becomes: the directory's length (2 bytes), the
// directory, the code file.
bool seed_of(const std::string& path, Bytes& out) {
  Bytes dir, code;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".DIR") == 0 && read_file(path, dir) &&
      read_file(path.substr(0, path.size() - 4) + ".OVL", code) && dir.size() <= 0xFFFF) {
    out = {uint8_t(dir.size()), uint8_t(dir.size() >> 8)};
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), code.begin(), code.end());
    return true;
  }
  return read_file(path, out);
}

void run(const Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

}  // namespace

int main(int argc, char** argv) {
  // The target's scratch directories go into one of ours, removed at the end.
  char tmpl[] = "/tmp/zent-fuzz-smoke-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  setenv("TMPDIR", tmpl, 1);
  struct Remove {
    const char* dir;
    ~Remove() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } remove{tmpl};
  const char* env = std::getenv("ZENT_FUZZ_SMOKE_RUNS");
  const int runs = env ? std::atoi(env) : 40;
  Rng rng{20261225};
  for (int i = 1; i < argc; ++i) {
    Bytes seed;
    if (!seed_of(argv[i], seed)) {
      std::fprintf(stderr, "%s: cannot read the seed %s\n", argv[0], argv[i]);
      return 1;
    }
    run(seed);
    for (int k = 0; k < runs && !seed.empty(); ++k) {
      Bytes m = seed;
      // A few bytes changed past the seed's head (a directory's length stays).
      const size_t from = m.size() > 64 ? 2 : 0;
      for (int n = 1 + int(rng.below(4)); n > 0; --n) m[from + rng.below(m.size() - from)] = uint8_t(rng.next());
      run(m);
    }
  }
  for (int k = 0; k < runs; ++k) {
    Bytes r(1 + rng.below(k % 2 ? 64 : 600));
    for (uint8_t& b : r) b = uint8_t(rng.next());
    run(r);
  }
  std::printf("%s: %d seeds, %d runs each, %d random inputs: all ended\n", argv[0], argc - 1, runs, runs);
  return 0;
}
