// 9Ah ENTER and F6h EDIT USING: a stored form loaded and run.
#include "commands/forms.h"

#include "engine/engine.h"
#include "screens/form_run.h"
#include "screens/load_form.h"
#include "selection/sort_compare.h"

namespace zent {

namespace {

// The form is freed on every way out (an abort unwinds through here too).
struct FormFree {
  Engine& e;
  FormDef& f;
  ~FormFree() {
    try {
      free_form(e, f);
    } catch (...) {
    }
  }
};

}  // namespace

void op_enter_form(Engine& e, const EnterFormOperands& o) {
  FormDef f;
  FormFree release{e, f};
  if (load_form(e, f, o.form.text, FormMode::Enter, 0, {}, nullptr) != 0) return;
  FormRun run(e, f, true, o.start_line ? *o.start_line : 1);
  if (o.row_limit) run.row_limit = *o.row_limit;
  run_form(run, o.file ? std::string_view(o.file->text) : std::string_view());
}

void op_edit_using_form(Engine& e, const EditUsingFormOperands& o) {
  SortOrder order;
  for (const SortKey& k : o.order) order.push_back(SortBy{k.column, k.descending});
  FormDef f;
  FormFree release{e, f};
  if (load_form(e, f, o.form.text, FormMode::Edit, o.where.header, o.where.bytes, order.empty() ? nullptr : &order) !=
      0)
    return;
  FormRun run(e, f, false, o.start_line ? *o.start_line : 1);
  run_form(run);
}

}  // namespace zent
