// The line forms of a definition dump: the settings lines, the definition lines and the
// text of each value in a data row. Pure text making: nothing is written here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;
struct TableLayout;

// Line width of the full form (the screen's last column) and of the plain form.
constexpr int kDumpWidthFull = 79;
constexpr int kDumpWidthPlain = 4106;

// Q, the text with every Q doubled, Q.
std::string dump_quoted(char q, std::string_view text);

// "SET QUOTES=NULL", "SET QUOTES=" Q, then two lines for each of DELIMIT, SEMI, PLUS,
// SINGLE and MANY.
std::vector<std::string> quote_setting_lines(const Engine& e);
// CASE, AUTOSKIP, REVERSE and BELL, ON or OFF.
std::vector<std::string> flag_setting_lines(const Engine& e);
std::string null_text_line(const Engine& e);
// The order lines as the rows are written (MMDDYYYY) or as the database keeps them.
std::vector<std::string> data_sequence_lines(const Engine& e);
std::vector<std::string> own_sequence_lines(const Engine& e);
std::string currency_line(Engine& e);
std::string tolerance_line(Engine& e);
std::vector<std::string> picture_lines(const Engine& e, const std::string& date_picture,
                                       const std::string& time_picture);
std::vector<std::string> disk_prompt_lines(const Engine& e, int disk);
std::string last_disk_line(const Engine& e);

// A definition line longer than width - 2 as pieces of width - 3 characters each followed
// by "+", and a last piece.
std::vector<std::string> cut_definition_line(const std::string& line, int width);

// The type field of a column line ("  INTEGER ", ..., a TEXT column's length after it).
std::string column_type_field(int type, int length);

// The time picture rows are written with: the TIME SEQUENCE components joined by ":".
std::string data_time_picture(const Engine& e);
constexpr const char* kDataDatePicture = "MM/DD/YYYYCC";

// The text of one value of a row (column i of the layout), with the data pictures in
// force. `broken` is set when a TEXT or NOTE value held CR, LF or 1Ah (written as blanks).
std::string dump_value_text(Engine& e, const TableLayout& l, size_t i, const uint8_t* row, size_t len,
                            bool& broken);

// The null text as rows carry it: its first 4 characters, trailing blanks removed (the first
// character kept).
std::string written_null_text(const Engine& e);
// A null written as a row's first value. The null text unquoted, unless a loader would take
// it for a command row ("E" ends the rows, "C" and "F" switch rules and filling) or for a
// blank line: then the empty quoted text, which loads as null and is never a command.
std::string null_first_value(const Engine& e);

// The shortest text that reads back as the same REAL (single) or DOUBLE, at least as
// short as the display in `width` characters allows.
std::string float_text(Engine& e, double v, bool single, int width);

// Packs value texts into lines of at most width - 4 characters, continuing with P.
class RowPacker {
 public:
  RowPacker(int width, char delimit, char plus) : width_(width), delimit_(delimit), plus_(plus) {}
  // Adds a value; `text_value`: a TEXT or NOTE value, which may be split across lines.
  void add(const std::string& value, bool text_value, std::vector<std::string>& lines);
  // Ends the row: the last line.
  void finish(std::vector<std::string>& lines);

 private:
  int width_;
  char delimit_, plus_;
  std::string line_;
  bool any_ = false;  // a value precedes on the row
};

}  // namespace zent
