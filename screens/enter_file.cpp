/*
 * Fills rows of a form's first table from fixed columns of a text file. plan_enter_file must run
 * first: it turns the form's fields into a list sorted by record line. enter_rows_from_lines then
 * walks that list in step with the lines EnterFileLines cuts from the input, passing each piece of
 * text to an EnterFileRows, which does the storing. enter_rows_from_file only adds the opening of
 * the file and the reporting of errors.
 */
#include "screens/enter_file.h"

#include <algorithm>

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "platform/ctrl_break.h"
#include "platform/dos_names.h"
#include "platform/file.h"
#include "screens/form_def.h"

namespace zent {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr std::string_view kAbortPrompt = "Press [ESC] to abort, anything else to continue";

bool refuse(Engine& e, const FormDef& f) {
  set_message_arg(e, f.name, 1);
  set_error(e, kMsgFormNotFromFile);
  return false;
}

// The characters of a line from column left to column right (from 1); nothing outside it.
std::string_view columns_of(std::string_view line, int left, int right) {
  const size_t from = size_t(std::max(left, 1) - 1);
  // right is tested before its cast, since a negative value would become a huge size_t. Columns 5
  // to 8 of "JOHN1234X" start at index 4 and give "1234"; a shorter line gives what it has.
  if (right < 1 || from >= line.size() || size_t(right) <= from) return {};
  return line.substr(from, size_t(right) - from);
}

// After a record: a key pressed asks whether to go on; an end signal stops at once.
bool user_stops(Engine& e) {
  if (os_end_signal(e.os)) return true;
  if (!key_waiting(e)) return false;
  // Takes the key that raised the question, so that the read after the prompt waits for the
  // answer.
  read_key(e);
  new_line(e);
  put_prompt(e, kAbortPrompt);
  const uint16_t key = read_key(e);
  new_line(e);
  return key == KEY_ESC;
}

}  // namespace

bool plan_enter_file(Engine& e, const FormDef& f, EnterFilePlan& plan) {
  plan = EnterFilePlan{};
  if (f.tables.empty() || !f.tables[0].allows_add()) return refuse(e, f);
  const std::vector<FormField>& fields = f.tables[0].fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FormField& fd = fields[i];
    // Fields not filled from the file are skipped before the height test, so a tall computed field
    // does not refuse the form.
    if (fd.variable || fd.computed || !fd.editable_in_enter()) continue;
    if (fd.rect.top != fd.rect.bottom) return refuse(e, f);
    plan.fields.push_back(EnterFileField{int(i), fd.rect.top, fd.rect.left, fd.rect.right, fd.type});
    plan.record_lines = std::max(plan.record_lines, fd.rect.top);
  }
  if (plan.fields.empty()) return refuse(e, f);
  // Each record takes at least one line, even if no field has a top row above 0.
  plan.record_lines = std::max(plan.record_lines, 1);
  // By line, each line's fields in definition order.
  std::stable_sort(plan.fields.begin(), plan.fields.end(),
                   [](const EnterFileField& a, const EnterFileField& b) { return a.line < b.line; });
  return true;
}

bool EnterFileLines::fill() {
  if (end_) return false;
  if (!file_) {
    // Bytes in memory are handed over whole on the first call; end_ makes the next call report the
    // end.
    buf_.assign(mem_);
    mem_ = {};
    end_ = true;
  } else {
    buf_.resize(kReadChunk);
    const int64_t n = file_->read(buf_.data(), buf_.size());
    if (n < 0) failed_ = true;
    buf_.resize(n > 0 ? size_t(n) : 0);
    if (n <= 0) end_ = true;
  }
  at_ = 0;
  return !buf_.empty();
}

bool EnterFileLines::next(std::string& line) {
  line.clear();
  bool any = false;
  // One character more than is kept, so that a CR before the LF can still be seen.
  constexpr size_t kKeep = kEnterLineMax + 1;
  for (;;) {
    if (at_ >= buf_.size() && !fill()) break;
    // Set as soon as a byte remains, so a blank line counts as a line but nothing after a final LF
    // does: "A\nB\n" gives two lines.
    any = true;
    const size_t lf = buf_.find('\n', at_);
    const size_t end = lf == std::string::npos ? buf_.size() : lf;
    // Only the copying stops at the limit; the position still moves past the whole line, even
    // across chunks.
    if (line.size() < kKeep) line.append(buf_, at_, std::min(end - at_, kKeep - line.size()));
    at_ = lf == std::string::npos ? buf_.size() : lf + 1;
    if (lf != std::string::npos) break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kEnterLineMax) line.resize(kEnterLineMax);
  return any;
}

EnterFileResult enter_rows_from_lines(Engine& e, const EnterFilePlan& plan, EnterFileLines& lines,
                                      EnterFileRows& rows) {
  EnterFileResult result;
  ScreenOnly screen_only(e);
  std::string line;
  while (lines.next(line)) {
    rows.new_row();
    size_t at = 0;  // the plan's next field, by line
    for (int n = 1;; ++n) {
      put_text(e, line);
      new_line(e);
      while (at < plan.fields.size() && plan.fields[at].line < n) ++at;
      for (; at < plan.fields.size() && plan.fields[at].line == n; ++at) {
        const EnterFileField& fd = plan.fields[at];
        // After a refused text the rest of this line's fields are passed over, but the record's
        // later lines are still read and stored.
        if (!rows.store(fd, columns_of(line, fd.left, fd.right))) {
          while (at < plan.fields.size() && plan.fields[at].line == n) ++at;
          break;
        }
      }
      // The count is tested first so that the last line of a record does not pull in the first
      // line of the next.
      if (n >= plan.record_lines || !lines.next(line)) break;
    }
    rows.add_row();
    ++result.records;
    // Asked after add_row, so the record just read is kept when the user stops.
    if (user_stops(e)) {
      result.aborted = true;
      break;
    }
  }
  return result;
}

bool enter_rows_from_file(Engine& e, const EnterFilePlan& plan, std::string_view dos_name, EnterFileRows& rows,
                          EnterFileResult& result) {
  File f;
  const std::optional<std::string> host = dos_to_host(e.os, dos_name, NameUse::Existing);
  if (!host || !f.open(*host, Access::ReadOnly, Share::DenyNone)) {
    set_message_arg(e, dos_name, 1);
    set_error(e, kMsgCannotCreateFile);
    return false;
  }
  EnterFileLines lines(f);
  result = enter_rows_from_lines(e, plan, lines, rows);
  // An error already pending is not overwritten, and the result still holds the records read
  // before the failure.
  if (lines.failed() && e.vm.pending_error == 0) set_error(e, kMsgDataLineTooLong);
  return true;
}

}  // namespace zent
