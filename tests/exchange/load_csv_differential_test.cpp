// LOAD beside Python's csv module on random data files (quoted and bare values, doubled
// quotes, characters after a closing quote, separators inside quotes, empty values, LF and
// CR LF, blank lines, long lines, command words quoted and bare, three separator and quote
// pairs): every row Python reads is the row LOAD stores, with the rules of a data file
// applied (an empty value is null, a bare first value naming a command is no row, "E" ends).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "exchange/load_commands.h"
#include "storage/rows/rows_format.h"
#include "tests/exchange/exchange_fixture.h"

namespace zent::storage_test {
namespace {

constexpr size_t kColumns = 4;  // TEXT 30, TEXT 30, NOTE, TEXT 30
constexpr size_t kTextLength = 30;
const std::string kNull = "<null>";

struct Field {
  std::string text;  // as the value means it
  bool quoted = false;
};
struct Corpus {
  char delimit, quote;
  std::string file;
  std::vector<std::vector<Field>> rows;  // every row written, in order (blank lines left out)
};

std::string random_text(std::mt19937& rng, size_t max, const std::string& extra) {
  static const std::string kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_/:*=()[]{}!?#$%\xe9\xfc\xa3";
  const std::string chars = kPlain + extra;
  std::string s(rng() % (max + 1), ' ');
  for (char& c : s) c = chars[rng() % chars.size()];
  return s;
}

Field random_field(std::mt19937& rng, const Corpus& c, size_t column, bool first) {
  static const char* const kWords[] = {"E", "en", "END", "check", "c", "nocheck", "no", "fill", "F", "nofill", "-0-"};
  const std::string inside = std::string(" ,;|'\"") + c.quote + c.quote;
  switch (rng() % 8) {
    case 0: return {"", false};  // an empty value
    case 1: return {kWords[rng() % std::size(kWords)], true};
    case 2: {
      // A bare word; bare first values that name a command or "E" are written on purpose
      // elsewhere, and "-0-", "." and "&" have meanings of their own.
      std::string t = random_text(rng, 12, "");
      if (t.empty() || (first && (t[0] | 0x20) >= 'a' && (t[0] | 0x20) <= 'z')) t = "x" + t;
      if (first) t = "1" + t;
      return {t, false};
    }
    case 3: return {random_text(rng, column == 2 ? 3500 : 40, inside), true};
    default: return {random_text(rng, 20, inside), true};
  }
}

// A value as written to the data file.
std::string written(const Corpus& c, const Field& f) {
  if (!f.quoted) return f.text;
  std::string out(1, c.quote);
  for (char ch : f.text) {
    out += ch;
    if (ch == c.quote) out += c.quote;
  }
  out += c.quote;
  return out;
}

Corpus make_corpus(uint32_t seed) {
  static const std::pair<char, char> kPairs[] = {{',', '"'}, {';', '\''}, {'|', '"'}};
  std::mt19937 rng(seed);
  Corpus c;
  std::tie(c.delimit, c.quote) = kPairs[seed % std::size(kPairs)];
  const int rows = 150;
  for (int r = 0; r < rows; ++r) {
    if (rng() % 12 == 0) c.file += rng() % 2 ? "\n" : "\r\n";  // a blank line
    std::vector<Field> row;
    std::string line;
    const size_t count = rng() % 10 == 0 ? kColumns + 1 + rng() % 2 : kColumns;  // excess values
    if (rng() % 15 == 0) {
      static const char* const kCommands[] = {"check", "nocheck", "c", "NOC", "fill", "F", "nofill", "NOF"};
      row.push_back({kCommands[rng() % std::size(kCommands)], false});
      line = row.back().text + c.delimit + "ignored";
      row.push_back({"ignored", false});
    } else {
      for (size_t k = 0; k < count; ++k) {
        Field f = random_field(rng, c, k, k == 0);
        std::string w = written(c, f);
        // Characters after the closing quote belong to the value.
        if (f.quoted && !f.text.empty() && rng() % 3 == 0) {
          const std::string after = "z" + std::to_string(rng() % 100);
          f.text += after;
          w += after;
        }
        if (k > 0) line += c.delimit;
        line += w;
        row.push_back(f);
      }
      if (line.size() > 4900) {  // within a data line's 5000 characters
        --r;
        continue;
      }
    }
    c.file += line + (rng() % 2 ? "\r\n" : "\n");
    c.rows.push_back(row);
  }
  // "E" bare ends the rows; Python reads on.
  c.file += "E\r\n\"after\"" + std::string(1, c.delimit) + "\"the\"" + c.delimit + "end" + c.delimit + "x\r\n";
  c.rows.push_back({{"E", false}});
  c.rows.push_back({{"after", true}, {"the", true}, {"end", false}, {"x", false}});
  return c;
}

// A bare first value of at most 8 characters that begins one of the command words.
bool names_command(const Field& f) {
  if (f.quoted || f.text.empty() || f.text.size() > 8) return false;
  for (const std::string word : {"check", "nocheck", "fill", "nofill", "end"}) {
    bool prefix = f.text.size() <= word.size();
    for (size_t i = 0; i < f.text.size() && prefix; ++i) prefix = char(f.text[i] | 0x20) == word[i];
    if (prefix) return true;
  }
  return false;
}

std::vector<std::vector<std::string>> python_rows(const std::string& dir, const Corpus& c) {
  const std::string script = dir + "/read.py", data = dir + "/DATA.TXT", out = dir + "/rows.txt";
  std::ofstream(script) << "import csv, sys\n"
                           "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
                           "    for row in csv.reader(f, delimiter=chr(int(sys.argv[2])), quotechar=chr(int(sys.argv[3]))):\n"
                           "        if row:\n"
                           "            print(len(row), *['x' + v.encode('latin-1').hex() for v in row])\n";
  const std::string cmd = "python3 " + script + " " + data + " " + std::to_string(int(c.delimit)) + " " +
                          std::to_string(int(c.quote)) + " > " + out;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    size_t n = 0;
    words >> n;
    std::vector<std::string> row;
    for (size_t i = 0; i < n; ++i) {
      std::string hex, text;
      if (!(words >> hex)) hex.clear();
      for (size_t k = 1; k + 1 < hex.size(); k += 2) text += char(std::stoi(hex.substr(k, 2), nullptr, 16));
      row.push_back(text);
    }
    rows.push_back(row);
  }
  return rows;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

class LoadCsvDifferential : public ExchangeTest {
 protected:
  // The stored rows: TEXT and NOTE without trailing blanks, kNull for null.
  std::vector<std::vector<std::string>> stored(int t) {
    const TableLayout l = table_layout(e(), t);
    std::vector<std::vector<std::string>> rows;
    RowCursor cur;
    scan_open(e(), cur, table_info_load(e(), t));
    while (scan_next(e(), cur) == 1) {
      std::vector<std::string> row;
      for (size_t i = 0; i < l.columns.size(); ++i) {
        const ColumnData d = row_column(l, i, cur.record + kRowHeaderSize, cur.length);
        std::string s = d.null ? kNull : std::string(reinterpret_cast<const char*>(d.data), d.size);
        if (!d.null && l.columns[i].type == T_TEXT) s.resize(std::min(s.size(), size_t(l.columns[i].length)));
        row.push_back(d.null ? s : rtrim(s));
      }
      rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(LoadCsvDifferential, RowsAsPythonsCsvModuleReadsThem) {
  for (uint32_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Corpus c = make_corpus(seed);
    {
      std::ofstream out(path("DATA.TXT"), std::ios::binary);
      out << c.file;
    }
    const auto py = python_rows(dir, c);
    ASSERT_EQ(py.size(), c.rows.size()) << "Python reads the rows as written";

    const std::string db = "L" + std::to_string(seed);
    ASSERT_EQ(create_database(e(), db), 0);
    const int t = create_table(e(), "T", {text_col("A", 30), text_col("B", 30), note_col("C"), text_col("D", 30)}, false);
    ASSERT_GE(t, 0);
    e().values.fmt.delimit = uint8_t(c.delimit);
    e().values.fmt.quotes = uint8_t(c.quote);
    LoadFileRequest r;
    r.table = "T";
    r.file = "DATA.TXT";
    load_file(e(), r);
    EXPECT_EQ(take_error(), 0) << screen();

    std::vector<std::vector<std::string>> want;
    for (size_t i = 0; i < py.size(); ++i) {
      const std::vector<Field>& fields = c.rows[i];
      if (names_command(fields[0])) {
        if ((fields[0].text[0] | 0x20) == 'e') break;
        continue;
      }
      ASSERT_GE(py[i].size(), kColumns) << i;
      std::vector<std::string> row;
      for (size_t k = 0; k < kColumns; ++k) {
        ASSERT_EQ(py[i][k], fields[k].text) << "row " << i << " value " << k;
        std::string v = py[i][k];
        const bool null = v.empty() || (!fields[k].quoted && v == "-0-");
        if (k != 2 && v.size() > kTextLength) v.resize(kTextLength);
        row.push_back(null ? kNull : rtrim(v));
      }
      want.push_back(row);
    }
    const auto have = stored(t);
    ASSERT_EQ(have.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(have[i], want[i]) << "row " << i;
    close_database(e());
    e().values.fmt.delimit = ',';
    e().values.fmt.quotes = '"';
  }
}

}  // namespace
}  // namespace zent::storage_test
