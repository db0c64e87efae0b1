// The definition statements: a block that opens (or creates) a database, declares new
// columns into a pending list, creates tables from pending and existing columns, and ends.
// The instruction handlers and the restore of a definition dump drive these functions.
//
// Every statement returns 0 or a positive value on success and -1 with an error set. A
// block whose begin failed stays open until its end, and every statement inside it fails
// with the begin's error.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

struct Engine;

constexpr int kPendingColumnsMax = 800;
constexpr size_t kDefinitionTextArea = 8000;  // expression texts, each ended by a zero byte
constexpr size_t kExpressionTextMax = 160;

// One declared column of the open block.
struct PendingColumn {
  std::array<char, 9> name{};  // blank-padded, terminated
  int expression = -1;         // offset of its text in the text area; -1: none
  int type = 0;                // 0: none given (a computed column takes its expression's)
  int length = 1;              // TEXT: 1..1500; others 1
  bool key = false;
};

// The state of the definition block.
struct DefinitionBlock {
  bool open = false;    // between a begin and its end
  bool begun = false;   // the begin succeeded: the end reports, statements run
  int begin_error = 0;  // the error of a failed begin, repeated by the block's statements
  bool locked = false;  // the exclusive DEFINE lock is held
  std::vector<PendingColumn> pending;  // reserved (kPendingColumnsMax) only once begun
  std::vector<char> text;              // the text area, reserved likewise
  bool has_expression = false;
};

// A column statement's operands.
struct ColumnStatement {
  std::string name;
  bool name_too_long = false;         // the operand held more than 8 characters
  int type = 0;                       // 0..8
  std::optional<int32_t> length;      // given only where the statement wrote one
  std::optional<std::string> expression;
  bool key = false;
};

// Starts a block on the named database (created when it does not exist) or, without a
// name, on the open one. Errors 8 (no name, no database), 32 (invalid or overlong name),
// 7 / 31 (opening, creating), 186 (no owner rights), 41 (the open database is read-only).
int define_begin(Engine& e, std::optional<std::string_view> database, bool name_too_long = false);

// Declares a column into the pending list: errors 2180, 2056, 193, 196, 197, 10 (a NOTE
// column with a key), -13 (the text area is full). A name already pending is replaced
// ("Column NAME is redefined"); a rejected redeclaration keeps the entry it would replace.
int define_column(Engine& e, const ColumnStatement& c);

// Creates a table from pending and existing columns (an existing column: the first table
// in catalog order that has it; its type, length and key are copied). Errors 50, 48, 55,
// 57, 49, -18 (a name found nowhere, as argument 1), 93 (no database open). On failure
// nothing of the table stays in the catalog. The new table's index.
int define_table(Engine& e, std::string_view table, const std::vector<std::string>& columns);

// One condition of a validation rule, as the statement gives it.
struct RuleEntry {
  int32_t connector = 0;
  std::string column1, table1;
  int32_t boolean = 0;
  std::string column2, table2;
  std::string value;
};
// Defines a validation rule of the open block.
int define_rule(Engine& e, std::string_view message, const std::vector<RuleEntry>& conditions);

// Ends the block: drops the pending list; after a successful begin, saves the catalog in
// multi-user mode, releases the DEFINE lock and shows "End TORVEX database definition".
int define_end(Engine& e);

// Whether a block is open (its begin ran and its end did not yet).
bool definition_block_open(const Engine& e);

}  // namespace zent
