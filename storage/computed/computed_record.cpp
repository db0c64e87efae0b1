/*
 * Splits the text of a computed column's expression into names, text pieces and references, and
 * converts these to and from the bytes of the stored notes. On the way in, translate_expression
 * makes the parts and the encode functions write them. On the way out, the two decoders fill the
 * same StoredExpression, and its text() joins the parts again. decode_exptbl has to run before
 * decode_expalg, which needs the number of names to check its references.
 */
#include "storage/computed/computed_record.h"

#include <algorithm>
#include <cstring>

#include "core/ascii.h"
#include "platform/bytes.h"

namespace zent {

namespace {


// Characters past the eighth are dropped, so longer names that agree in their first eight become
// the same entry.
std::array<char, 8> name_field(std::string_view name) {
  std::array<char, 8> f;
  f.fill(' ');
  for (size_t i = 0; i < name.size() && i < 8; ++i) f[i] = name[i];
  return f;
}

bool same_name(const std::array<char, 8>& a, const std::array<char, 8>& b) {
  for (size_t i = 0; i < 8; ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// Low byte first: 258 is written as the bytes 2 and 1.
void put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(unsigned(v) >> 8));
}

void put_piece(std::vector<uint8_t>& out, std::string_view s) {
  put16(out, int(s.size()));
  out.insert(out.end(), s.begin(), s.end());
  // The padding byte is not in the written length. "ABC" becomes length 3, three characters and a
  // zero, which keeps the note a whole number of 16-bit words.
  if (s.size() & 1) out.push_back(0);
}

// Reads a text piece at `off` inside [0, end); false when it passes the end.
bool get_piece(const uint8_t* p, size_t end, size_t& off, std::string& out) {
  // `off` moves only on success, and the length is checked together with its padding byte before
  // anything is copied.
  if (off + 2 > end) return false;
  const int m = rd16s(p + off);
  if (m < 0) return false;
  const size_t bytes = size_t(m) + (size_t(m) & 1);
  if (off + 2 + bytes > end) return false;
  out.assign(reinterpret_cast<const char*>(p + off + 2), size_t(m));
  off += 2 + bytes;
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string_view ExprName::text() const {
  std::string_view s(name.data(), name.size());
  const size_t nul = s.find('\0');
  if (nul != std::string_view::npos) s = s.substr(0, nul);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Pieces and references alternate, starting with a piece. The quotes and the period are not stored
// but put back here, so a column written bare as PRICE*2 comes out as 'PRICE'*2.
std::string StoredExpression::text() const {
  std::string s = pieces.empty() ? std::string() : pieces[0];
  for (size_t i = 0; i < refs.size(); ++i) {
    const ExprName& n = names[size_t(refs[i])];
    if (n.variable()) {
      s += '.';
      s += n.text();
    } else {
      s += '\'';
      s += n.text();
      s += '\'';
    }
    if (i + 1 < pieces.size()) s += pieces[i + 1];
  }
  return s;
}

// With A a column and B a variable, 'A'+.B*'A' gives the names A and B, the references 0, 1, 0 and
// the pieces "", "+", "*", "".
StoredExpression translate_expression(std::string_view text, const NameList& list,
                                      const std::function<int(std::string_view)>& column_position) {
  std::vector<NameRef> met(list.names.begin(), list.names.begin() + std::max(0, list.count));
  // The loop moves through the text from left to right and cuts pieces as it goes, so the names
  // must be in order of position.
  std::sort(met.begin(), met.end(), [](const NameRef& a, const NameRef& b) { return a.pos < b.pos; });

  StoredExpression x;
  size_t copied = 0;  // text before this offset is in the pieces
  std::string piece;
  for (const NameRef& r : met) {
    // Skips a name that starts inside text already consumed or runs past the end of the text.
    if (r.pos < copied || size_t(r.pos) + r.len > text.size()) continue;
    const std::string_view name = text.substr(r.pos, r.len);
    size_t from = r.pos, to = size_t(r.pos) + r.len;
    int16_t kind = 0;
    switch (r.form) {
      case NameForm::Column:
        // The position points at the name itself, so the apostrophes on both sides are checked and
        // then taken into the replaced range; text() writes them again.
        if (r.pos == 0 || text[r.pos - 1] != '\'' || to >= text.size() || text[to] != '\'') continue;
        from = r.pos - 1;
        to += 1;
        kind = int16_t(column_position(name));
        break;
      case NameForm::Variable: {
        size_t before = r.pos;
        while (before > copied && blank(text[before - 1])) --before;
        if (before == copied || text[before - 1] != '.') continue;
        from = before - 1;
        kind = kExprVariable;
        break;
      }
      case NameForm::Indirect: continue;  // stays as written
      case NameForm::Bare: kind = int16_t(column_position(name)); break;
    }
    // Since `copied` has not moved, a name skipped here simply becomes part of the next piece.
    if (kind == 0 || from < copied) continue;

    ExprName n;
    n.name = name_field(name);
    n.kind = kind;
    int ref = -1;
    // A column and a variable of the same name get separate entries; repeated uses of one name
    // share an entry.
    for (size_t i = 0; i < x.names.size(); ++i)
      if (x.names[i].variable() == n.variable() && same_name(x.names[i].name, n.name)) ref = int(i);
    if (ref < 0) {
      ref = int(x.names.size());
      x.names.push_back(n);
    }
    piece.append(text.substr(copied, from - copied));
    x.pieces.push_back(piece);
    piece.clear();
    x.refs.push_back(ref);
    copied = to;
  }
  // The tail is added even when empty, which keeps the pieces one more than the references.
  piece.append(text.substr(copied));
  x.pieces.push_back(piece);
  return x;
}

std::vector<uint8_t> encode_exptbl(const StoredExpression& x) {
  std::vector<uint8_t> out;
  put16(out, int(x.names.size()));
  for (const ExprName& n : x.names) {
    out.insert(out.end(), n.name.begin(), n.name.end());
    put16(out, n.kind);
    out.insert(out.end(), 4, 0);
  }
  return out;
}

std::vector<uint8_t> encode_expalg(const StoredExpression& x) {
  std::vector<uint8_t> out;
  put16(out, 0);
  put_piece(out, x.pieces.empty() ? std::string_view() : std::string_view(x.pieces[0]));
  for (size_t i = 0; i < x.refs.size(); ++i) {
    put16(out, x.refs[i] + 1);
    put_piece(out, i + 1 < x.pieces.size() ? std::string_view(x.pieces[i + 1]) : std::string_view());
  }
  // The count is known only now and goes into the two bytes reserved at the start. For the piece
  // "A+", one reference and an empty last piece, it is 2 + 1 + 1 = 4 words.
  const size_t words = (out.size() - 2) / 2;
  out[0] = uint8_t(words);
  out[1] = uint8_t(words >> 8);
  return out;
}

std::vector<uint8_t> encode_exppol() { return std::vector<uint8_t>(4, 0); }

bool decode_exptbl(const uint8_t* p, size_t size, StoredExpression& x) {
  x.names.clear();
  if (size < 2) return false;
  const int c = rd16s(p);
  // Two entries need 2 + 2 * 14 = 30 bytes. Bytes after the last entry are accepted, so a note
  // longer than its table still reads.
  if (c < 0 || 2 + size_t(c) * kExptblEntrySize > size) return false;
  for (int i = 0; i < c; ++i) {
    const uint8_t* entry = p + 2 + size_t(i) * kExptblEntrySize;
    ExprName n;
    std::memcpy(n.name.data(), entry, 8);
    n.kind = rd16s(entry + 8);
    if (n.kind == 0) return false;
    x.names.push_back(n);
  }
  return true;
}

bool decode_expalg(const uint8_t* p, size_t size, StoredExpression& x) {
  x.pieces.clear();
  x.refs.clear();
  if (size < 2) return false;
  const int w = rd16s(p);
  if (w < 0 || 2 + size_t(w) * 2 > size) return false;
  // The end comes from the word count and not from the note's size, so bytes after the counted
  // words are ignored.
  const size_t end = 2 + size_t(w) * 2;
  size_t off = 2;
  std::string piece;
  // The first piece is required even for an empty text, so a word count of 0 makes the note
  // unreadable.
  if (!get_piece(p, end, off, piece)) return false;
  x.pieces.push_back(piece);
  while (off < end) {
    if (off + 2 > end) return false;
    const int ref = rd16s(p + off);
    off += 2;
    if (ref < 1 || size_t(ref) > x.names.size()) return false;
    if (!get_piece(p, end, off, piece)) return false;
    x.refs.push_back(ref - 1);
    x.pieces.push_back(piece);
  }
  return off == end;
}

}  // namespace zent
