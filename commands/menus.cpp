// The menu command (99h): a menu block of the code file or a menu text file, shown as a pick
// list; the choice stored in the result variable.
#include <string>

#include "commands/display.h"
#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "platform/dos_names.h"
#include "platform/read_file.h"
#include "screens/pick_list.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

// More than a menu can use (300 items of 1000 characters, with line ends) and far below what
// would strain the machine; a larger file is answered as no memory for it.
constexpr size_t kMenuFileLimit = size_t(1) << 20;

PickList read_menu_source(Engine& e, const MenuOperands& o) {
  if (o.block) return read_menu_block(*o.block);
  const std::optional<std::string> host = dos_to_host(e.os, o.menu.text, NameUse::Existing);
  std::string text, reason;
  if (!host) fatal_error(e, kFatalNoSuchBlock);
  if (!read_regular_file(*host, text, reason, kMenuFileLimit))
    fatal_error(e, reason.rfind("larger than", 0) == 0 ? kFatalNoMemory : kFatalNoSuchBlock);
  return read_menu_file(text);
}

}  // namespace

void op_menu(Engine& e, const MenuOperands& o) {
  const PickList list = read_menu_source(e, o);
  const int answer = pick_list(e, list, o.start_line.value_or(-1));
  if (answer == kPickEmpty) return;
  if (!list.rows) {
    var_assign(e, o.result_variable.text, make_integer(e, answer));
    return;
  }
  const std::string text = answer == kPickEsc    ? std::string("ESC")
                           : answer == kPickHelp ? std::string("HELP")
                                                 : list.items[size_t(answer - 1)].substr(0, kScreenCols - 7);
  var_assign(e, o.result_variable.text, make_text(e, text));
}

}  // namespace zent
