// Choice lists: a pick list of what the system itself holds (databases, tables, views,
// forms, reports, the columns of a table), answered as a row menu answers.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screens/pick_list.h"

namespace zent {

struct Engine;

enum ChoiceKind : int {
  kChooseDatabase = 1,
  kChooseTable = 2,
  kChooseView = 3,
  kChooseForm = 4,
  kChooseReport = 5,
  kChooseColumn = 6,
};

struct ChoiceList {
  PickList list;     // the title and the items, in the row layout
  std::string word;  // what the items are, for the empty list's message
};

// The list of a kind (1-6), at most 300 items, only what the USER may read; kinds 2-6 are
// empty without an open database. `table` names the table of kind 6. Nothing for another
// kind (no word).
ChoiceList collect_choices(Engine& e, int kind, std::optional<std::string_view> table);

// Shows the list of a kind from `start_line` (outside the screen: the cursor line) and gives
// the answer to store: "ESC", "HELP" or the item chosen. An empty list shows its message,
// waits for a key and gives nothing; so does a kind outside 1-6, without a message.
std::optional<std::string> run_choice_list(Engine& e, int kind, std::optional<std::string_view> table,
                                           int start_line);

}  // namespace zent
