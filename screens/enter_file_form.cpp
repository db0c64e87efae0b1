// ENTER from a file through a running form: each record a new master row, its fields read
// as typed fields are, the row added when the record ends. No form is drawn.
#include "screens/enter_file.h"

#include "console/console.h"
#include "engine/engine.h"
#include "screens/field_editor.h"
#include "screens/form_run.h"

namespace zent {

namespace {

class FormFileRows : public EnterFileRows {
 public:
  explicit FormFileRows(FormRun& run) : run_(run) {}
  void new_row() override { form_new_row(run_, 0); }
  bool store(const EnterFileField& f, std::string_view text) override {
    if (form_store_text(run_, 0, f.field, text)) return true;
    beep(run_.e);
    put_text(run_.e, field_type_error(f.type));
    new_line(run_.e);
    return false;
  }
  void add_row() override { form_write_row(run_, 0); }

 private:
  FormRun& run_;
};

}  // namespace

int enter_form_from_file(FormRun& run, std::string_view path) {
  run.no_screen = true;
  EnterFilePlan plan;
  if (!plan_enter_file(run.e, run.f, plan)) return -1;
  FormFileRows rows(run);
  EnterFileResult result;
  return enter_rows_from_file(run.e, plan, path, rows, result) ? 0 : -1;
}

}  // namespace zent
