// The start and end of a form run: output to the screen alone, the colours, CASE off and
// null numbers read as zero, all put back on every way out; the first page; the end's
// screen or cursor.
#include "screens/form_run.h"

#include "console/console.h"
#include "engine/engine.h"
#include "screens/enter_file.h"
#include "screens/form_help.h"
#include "screens/form_run_internal.h"

namespace zent {

FormRun::FormRun(Engine& engine, FormDef& def, bool enter_command, int start)
    : e(engine), f(def), enter(enter_command), entering(enter_command), start_line(start < 0 ? 1 : start) {}

namespace {

// Everything the run changes outside itself, put back when it goes.
class RunSettings {
 public:
  explicit RunSettings(Engine& e)
      : e_(e), screen_(e), errors_(e), case_(e.values.fmt.case_sensitive), null_zero_(e.values.null_as_zero),
        attr_(e.console.attr), fg_(e.console.fg), bg_(e.console.bg) {
    e.values.fmt.case_sensitive = false;
    e.values.null_as_zero = true;
  }
  ~RunSettings() {
    e_.values.fmt.case_sensitive = case_;
    e_.values.null_as_zero = null_zero_;
    e_.console.attr = attr_;
    e_.console.fg = fg_;
    e_.console.bg = bg_;
  }
  RunSettings(const RunSettings&) = delete;
  RunSettings& operator=(const RunSettings&) = delete;

 private:
  Engine& e_;
  ScreenOnly screen_;
  PromptErrors errors_;
  bool case_, null_zero_;
  uint8_t attr_;
  int fg_, bg_;
};

// The end: the screen cleared with the cursor at the top left, or the cursor on the first
// column of the last line.
struct RunEnd {
  FormRun& run;
  ~RunEnd() {
    if (run.f.clears_at_end()) {
      clear_screen(run.e);
      set_cursor(run.e, 0, 0);
    } else {
      set_cursor(run.e, kLastRow, 0);
    }
  }
};

}  // namespace

void draw_form_lines(FormRun& run) {
  if (run.no_screen || !shows_lines(run) || run.tables() == 0) return;
  draw_form_help_line(run.e, run.f, run.help_text);
  const FormTable& ft = run.def(run.table);
  const std::string_view field =
      run.field >= 0 && size_t(run.field) < ft.fields.size() ? std::string_view(ft.fields[size_t(run.field)].name) : "";
  draw_form_status_line(run.e, run.f, FormStatus{run.f.name, ft.name, field, run.page + 1, run.changed_mark});
}

void show_help(FormRun& run, int topic) {
  if (!run.no_screen) show_form_help(run.e, run.f, topic);
}

void run_form(FormRun& run, std::string_view rows_file) {
  Engine& e = run.e;
  RunSettings settings(e);
  run.system_attr = e.console.attr;
  run.prompt.row = 0;
  run.prompt.attr = form_attr(run, run.f.fg, run.f.bg);
  if (run.tables() == 0) return;
  rows_setup(run);
  RunEnd end{run};
  if (!rows_file.empty()) {
    enter_form_from_file(run, rows_file);
    return;
  }
  if (run.f.clears_at_start()) clear_screen(e);
  if (run.enter) run_enter(run);
  else run_edit(run);
}

}  // namespace zent
