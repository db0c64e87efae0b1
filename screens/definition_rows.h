// The stored definitions of forms and reports: the rows of one name in a table with a name
// column and a data column (FORMS: FNAME, FDATA; REPORTS: RNAME, RDATA), and the readers
// that both definition formats share: fixed-column numbers, tokens, names and the rules
// that join rows into longer lines.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;
struct RowCursor;

// Where the lines of a definition come from: each row's text in order, trailing blanks cut.
class DefinitionSource {
 public:
  virtual ~DefinitionSource() = default;
  // The next row's text; false when the rows have run out.
  virtual bool next_row(Engine& e, std::string& text) = 0;
};

// Rows given as texts (tests, fuzzing, a definition read once and parsed again).
class ListedDefinitionRows : public DefinitionSource {
 public:
  explicit ListedDefinitionRows(std::vector<std::string> rows);
  bool next_row(Engine& e, std::string& text) override;

 private:
  std::vector<std::string> rows_;
  size_t next_ = 0;
};

enum DefinitionLookup : int {
  kDefinitionTableMissing = -1,  // no such table, a view, or the columns are not there
  kDefinitionNameMissing = 0,    // no row has the name
  kDefinitionFound = 1,
};

// The rows of one definition as stored, in chain order. The name column is compared with
// the name directly: letters without regard to case, trailing blanks ignored on both sides.
// The data column is TEXT (or NOTE); a null value reads as an empty row.
class StoredDefinitionRows : public DefinitionSource {
 public:
  StoredDefinitionRows();
  ~StoredDefinitionRows() override;
  StoredDefinitionRows(const StoredDefinitionRows&) = delete;
  StoredDefinitionRows& operator=(const StoredDefinitionRows&) = delete;

  // Starts the walk and finds the first row of `name`. Sets no error.
  DefinitionLookup open(Engine& e, std::string_view table, std::string_view name_column,
                        std::string_view data_column, std::string_view name);
  bool next_row(Engine& e, std::string& text) override;
  int table() const { return table_; }
  int rows_read() const { return rows_read_; }

 private:
  bool advance(Engine& e);  // to the next row of the name

  std::unique_ptr<RowCursor> cursor_;
  int table_ = -1;
  int name_column_ = -1, data_column_ = -1;  // layout indexes
  std::string name_;
  bool pending_ = false;  // the cursor stands on a row of the name not yet delivered
  int rows_read_ = 0;
};

// Every row of one definition (zdb, tests). The lookup result; `out` receives the rows.
DefinitionLookup read_definition_rows(Engine& e, std::string_view table, std::string_view name_column,
                                      std::string_view data_column, std::string_view name,
                                      std::vector<std::string>& out);

// ---- numbers, tokens, names ---------------------------------------------------------------

// The number held in columns first..last (inclusive, from 0) of a line: -1 when every one of
// them is blank or past the end; otherwise its digits in order as a decimal number (other
// characters skipped, no digit at all reads 0), negative when a "-" stands anywhere among
// them. Saturates at +-999999999.
int fixed_number(std::string_view line, size_t first, size_t last);
// The same rule for a whole word.
int word_number(std::string_view word);
// Digit `place` (0 units, 1 tens, ...) of a number; a number not given (-1) has every
// digit 0, and a negative number is read by its magnitude.
int number_digit(int number, int place);

// The words of the rest of a line, left to right: leading blanks and "=" skipped, a word
// ends at a blank, an "=" or the end.
class TokenReader {
 public:
  explicit TokenReader(std::string_view text) : text_(text) {}
  // The next word ("" when none is left).
  std::string_view word();
  // The next word read by the digit rule; a missing word reads 0.
  int number();
  // Whatever follows the words taken so far.
  std::string_view rest() const { return text_.substr(pos_); }
  // Where the next word would be looked for.
  size_t position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Columns first..last of a line ("" past its end), without trailing blanks.
std::string_view line_columns(std::string_view line, size_t first, size_t last);
// Columns from `first` to the end of a line ("" past its end).
std::string_view line_from(std::string_view line, size_t first);

constexpr size_t kDefinitionNameLength = 8;
// A name of a definition: at most 8 characters, trailing blanks cut.
std::string definition_name(std::string_view text);
// Name equality on at most 8 characters, letters without regard to case, trailing blanks
// ignored.
bool definition_names_equal(std::string_view a, std::string_view b);

// ---- joining rows into lines --------------------------------------------------------------

constexpr size_t kDefinitionLineLimit = 320;  // form definition lines
constexpr size_t kFormTextLineLimit = 80;     // form screen text lines
constexpr size_t kReportLineLimit = 256;      // report lines

// One definition line: the next row, then, while the line ends in "+" and is shorter than
// `limit`, the next row's text written over the "+". False when a row the line needs has
// run out (the first one included).
bool read_joined_line(Engine& e, DefinitionSource& rows, std::string& line,
                      size_t limit = kDefinitionLineLimit);
// One form screen text line: while it is shorter than 80 characters and ends in "+", "E" or
// "e", that last character is replaced by the next row's text.
bool read_text_line(Engine& e, DefinitionSource& rows, std::string& line);
// A form field line: one row; only its part from column 39 takes further rows. When that
// part ends in "+" (and the line is shorter than 320), the "+" is cut and the rows that
// follow, joined by the definition-line rule, are the field's default text.
struct FieldLine {
  std::string line;     // the row, without the "+" that continued it
  std::string default_text;
  bool continued = false;
};
bool read_field_line(Engine& e, DefinitionSource& rows, FieldLine& out);

}  // namespace zent
