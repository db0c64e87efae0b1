// Fuzzes the readers of a computed column's stored expression: the first byte splits the
// input into an EXPTBL and an EXPALG note; both are read without a byte outside them, and
// what reads back is written again to the same text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "storage/computed/computed_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zent;
  if (size < 1) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  std::vector<uint8_t> tbl(data + 1, data + 1 + split), alg(data + 1 + split, data + size);
  StoredExpression x;
  if (!decode_exptbl(tbl.data(), tbl.size(), x) || !decode_expalg(alg.data(), alg.size(), x)) return 0;
  const std::string text = x.text();
  const std::vector<uint8_t> t2 = encode_exptbl(x), a2 = encode_expalg(x);
  StoredExpression y;
  if (!decode_exptbl(t2.data(), t2.size(), y) || !decode_expalg(a2.data(), a2.size(), y) || y.text() != text)
    std::abort();
  return 0;
}
