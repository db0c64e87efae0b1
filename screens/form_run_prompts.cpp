// The prompt line of a running form (screen line 0): texts in the current table's colours,
// warnings and errors in the system's colours, and the decisions asked there.
#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "screens/form_run_internal.h"

namespace zent {

namespace {

uint8_t prompt_attr(const FormRun& run, bool error) {
  if (error || run.tables() == 0) return run.system_attr;
  const FormTable& ft = run.f.tables[size_t(std::clamp(run.table, 0, run.tables() - 1))];
  return form_attr(run, ft.fg, ft.bg);
}

}  // namespace

namespace {

PromptLine line_for(const FormRun& run, bool error) {
  PromptLine p = run.prompt;
  p.attr = prompt_attr(run, error);
  return p;
}

}  // namespace

namespace {

// Without a screen form a message is a line of output and nothing is waited for.
bool as_line(FormRun& run, std::string_view text) {
  if (!run.no_screen) return false;
  put_text(run.e, text);
  new_line(run.e);
  return true;
}

}  // namespace

void prompt_show(FormRun& run, std::string_view text, bool error) {
  if (as_line(run, text)) return;
  prompt_message(run.e, line_for(run, error), text);
  set_cursor(run.e, 0, int(std::min<size_t>(text.size(), kLastCol)));
}

void prompt_clear(FormRun& run) {
  if (run.no_screen) return;
  // Under a start line of 0 the prompt line is the form's first row.
  if (run.start_line <= 0) {
    draw_page(run);
    return;
  }
  run.prompt.attr = form_attr(run, run.f.fg, run.f.bg);
  prompt_restore(run.e, run.prompt);
}

bool prompt_ask(FormRun& run, std::string_view text) {
  if (as_line(run, text)) return false;
  const bool enter = prompt_enter_or_esc(run.e, line_for(run, false), text);
  prompt_clear(run);
  return enter;
}

uint16_t prompt_any_key(FormRun& run, std::string_view text, bool error) {
  if (as_line(run, text)) return KEY_ESC;
  const uint16_t k = prompt_wait(run.e, line_for(run, error), text);
  prompt_clear(run);
  return k;
}

void prompt_pending_error(FormRun& run) {
  Engine& e = run.e;
  const int n = e.vm.pending_error;
  e.vm.pending_error = 0;
  e.vm.text_error = false;
  if (n == 0) return;
  beep(e);
  prompt_any_key(run, numbered_message_text(e, n), true);
}

void prompt_required_lookup(FormRun& run) {
  if (as_line(run, "-WARNING- Required lookup did not succeed - press [ESC] to continue")) return;
  prompt_show(run, "-WARNING- Required lookup did not succeed - press [ESC] to continue", true);
  while (read_key(run.e) != KEY_ESC) beep(run.e);
  prompt_clear(run);
}

}  // namespace zent
