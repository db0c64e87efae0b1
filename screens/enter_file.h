// ENTER from a file: the rows of a form's master table read from fixed columns of a text
// file, a record of as many lines as the highest top row of the fields, one row a record.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;
struct FormDef;
struct FormRun;
class File;

constexpr size_t kEnterLineMax = 256;  // characters kept of a line

// A master-table field filled from the file: the characters of record line `line` (from 1)
// from column `left` to column `right` (from 1, both included).
struct EnterFileField {
  int field = 0;  // index in the master table's fields
  int line = 1;
  int left = 1, right = 1;
  int type = 0;
};

struct EnterFilePlan {
  std::vector<EnterFileField> fields;  // in definition order
  int record_lines = 0;
};

// The plan for a form: its master table's column fields that can be entered (tens digit),
// not computed. The table must allow adding and have at least one such field, each one line
// high; else false with message -60 naming the form.
bool plan_enter_file(Engine& e, const FormDef& f, EnterFilePlan& plan);

// What becomes of the records: a new row before each, the fields' texts, the row added.
class EnterFileRows {
 public:
  virtual ~EnterFileRows() = default;
  virtual void new_row() = 0;
  // False when the text does not read as the field's value (the callee shows the type
  // error); the line's further fields are then skipped.
  virtual bool store(const EnterFileField& field, std::string_view text) = 0;
  // Adds the row; a failure is shown by the callee and the next record follows.
  virtual void add_row() = 0;
};

// The lines of a file or of bytes in memory: a line ends at LF with a CR before it dropped;
// characters beyond 256 are dropped; the end of the file ends the last line.
class EnterFileLines {
 public:
  explicit EnterFileLines(File& f) : file_(&f) {}
  explicit EnterFileLines(std::string_view bytes) : mem_(bytes) {}
  // False at the end of the file (or on a read error, then failed()).
  bool next(std::string& line);
  bool failed() const { return failed_; }

 private:
  bool fill();
  File* file_ = nullptr;
  std::string_view mem_;
  std::string buf_;
  size_t at_ = 0;
  bool end_ = false, failed_ = false;
};

struct EnterFileResult {
  long records = 0;      // rows added
  bool aborted = false;  // the user answered [ESC] to the abort prompt
};

// Reads every record: each line is shown followed by a new line; after each record, when a
// key was pressed, "Press [ESC] to abort, anything else to continue" asks whether to go on.
// A record cut short by the end of the file is added with the lines it has.
EnterFileResult enter_rows_from_lines(Engine& e, const EnterFilePlan& plan, EnterFileLines& lines,
                                      EnterFileRows& rows);
// The same from the file of a DOS name; false with message 31 naming it when it cannot be
// opened.
bool enter_rows_from_file(Engine& e, const EnterFilePlan& plan, std::string_view dos_name, EnterFileRows& rows,
                          EnterFileResult& result);

// ENTER from the file of a DOS name through a running form: nothing drawn, each record a new
// master row written when it ends. 0, or -1 with the message pending (-60, 31).
int enter_form_from_file(FormRun& run, std::string_view dos_name);

}  // namespace zent
