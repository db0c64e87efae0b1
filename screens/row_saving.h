// Writing one row of a data-entry screen (the forms and the table editor): the rights asked
// before anything is written, the validation rules, and in multi-user mode the merge against
// the row's before-image under the database lock. A refused save never touches the row
// buffer's typed values: the user corrects them and saves again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/catalog/table_info.h"
#include "values/value.h"

namespace zent {

struct Engine;

// One table's current row on a screen.
struct EditRow {
  int table = -1;            // the table written (a view of one table: its table)
  TableLayout layout;
  std::vector<uint8_t> data;  // the row buffer (kMaxRowLength bytes)
  size_t len = 0;
  int32_t pos = 0;           // its position in the table; 0 while it is new
  bool is_new = true;        // an explicit flag: never told from the position or a counter
  std::vector<uint8_t> before;  // the row as read (or as written last): the conflict test's base
  std::vector<int> changed;     // layout indexes of the columns this user changed, in order
  std::vector<int> conflicts;   // after a conflict: the columns both users changed
  bool blink_conflicts = false;  // the conflicting columns are drawn with the blink bit

  bool has_changes() const { return !changed.empty(); }
};

// A new row of `table`: every column null, nothing changed.
void edit_row_new(Engine& e, EditRow& r, int table);
// An existing row as read (its data, `len` bytes): also its before-image.
void edit_row_load(Engine& e, EditRow& r, int table, int32_t pos, const uint8_t* data, size_t len);
// Reads the row again from the table, dropping unsaved changes. False when it is no longer
// there (the buffer is then unchanged).
bool edit_row_reread(Engine& e, EditRow& r);
// Drops the unsaved changes: the buffer becomes the before-image again.
void edit_row_drop_changes(EditRow& r);
// The row becomes new again (re-adding a row another user deleted): every column counts as
// changed, so the whole buffer is written.
void edit_row_mark_new(EditRow& r);

// Column `i` (layout index) of the buffer as a temporary value of its type.
ValueRef edit_row_value(Engine& e, const EditRow& r, size_t i);
// Stores a value (null included) into column i and records the column as changed. False,
// buffer unchanged, when the value cannot be converted to the column's type.
bool edit_row_set(Engine& e, EditRow& r, size_t i, const uint8_t* value);
// Column i back to its value in the before-image, no longer counted as changed (F5).
void edit_row_reset_column(Engine& e, EditRow& r, size_t i);
// Records column i as changed (a value stored into the buffer by other means).
void edit_row_mark_changed(EditRow& r, size_t i);
bool edit_row_conflicting(const EditRow& r, size_t i);

enum class SaveStatus {
  Saved,           // written (or nothing to write); changed and conflicts are empty
  NoRight,         // message 41: the insert right, or the update right of a changed column
  RuleViolation,   // a validation rule refused the row
  Conflict,        // another user changed what this user changed: nothing written
  DeletedByOther,  // the row is gone from the table: nothing written
  Failed,          // another failure (its numbered message)
};

struct SaveResult {
  SaveStatus status = SaveStatus::Saved;
  std::string message;  // the text for the prompt line (empty for Saved)
  bool ok() const { return status == SaveStatus::Saved; }
};

// Writes the row if it has changes. A new row is added (insert right; computed columns; rules)
// and gets its position; an existing row is read again from the table, and only the changed
// columns are stored into the row as it is now, the dependent computed columns computed again
// and the rules asked before it is rewritten. In multi-user mode the read, the merge and the
// write happen under the database lock: a column another user changed while this user did not
// is taken over into the buffer; one both changed to different values is a conflict (with the
// conflict report setting, any column another user changed is, and nothing is taken over). On a
// conflict the buffer keeps this user's values, the other columns take the stored ones, and the
// before-image becomes the stored row, so saving again writes this user's values. Every refusal
// leaves the buffer's typed values as they were.
SaveResult save_row(Engine& e, EditRow& r);

// Deletes the row from its table (the delete right; a new row is only dropped). Saved when it
// is gone, NoRight, or Failed.
SaveResult delete_edit_row(Engine& e, EditRow& r);

// The texts shown for the results above.
std::string rule_violation_text(std::string_view rule_message);  // cut to the screen width less 14
std::string conflict_text(bool report_mode);
inline constexpr std::string_view kDeletedByOtherText =
    "This row has been deleted by other user, [ESC] to abort, [ENTER] to re-add";

}  // namespace zent
