/*
 * Sets up a headless engine on the database, has it load one stored report by name, tries the
 * report against an empty row, and prints the definition followed by the message that comes out.
 * command_report drives the sequence, and its order matters, since each step works on engine state
 * that the earlier ones left. A single message number carries the outcome from loading through
 * binding to the exit status, with 0 meaning accepted. The listing itself is plain formatting:
 * stored strings pass through printable, so a control byte in a name cannot break a line.
 */
#include "tools/zdb/stored_report.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "core/message_numbers.h"
#include "messages/messages.h"
#include "platform/os.h"
#include "reports/report_bind.h"
#include "reports/report_load.h"
#include "storage/catalog/catalog.h"
#include "storage/rows/rows.h"
#include "storage/rows/rows_format.h"
#include "storage/rows/rows_source.h"
#include "tools/zdb/text.h"
#include "values/temp_area.h"
#include "values/value_store.h"

namespace zent::zdb {

namespace {

const char* band_name(BandKind k) {
  switch (k) {
    case BandKind::ReportHeading: return "report heading";
    case BandKind::PageHeading: return "page heading";
    case BandKind::BreakHeading: return "break heading";
    case BandKind::Detail: return "detail";
    case BandKind::BreakFooting: return "break footing";
    case BandKind::PageFooting: return "page footing";
    case BandKind::ReportFooting: return "report footing";
  }
  return "?";
}

const char* kind_name(VariableKind k) {
  switch (k) {
    case VariableKind::Expression: return "expression";
    case VariableKind::Sum: return "sum of";
    case VariableKind::Average: return "average of";
    case VariableKind::Page: return "page number";
    case VariableKind::Control: return "control text";
  }
  return "?";
}

// The message file beside the program, or in the build tree's messages folder.
void open_messages(Engine& e) {
  // Failures land in ec instead of being thrown. Without a readable link there is no folder to
  // search, and the command goes on without message texts.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  // For a program at /opt/bin/zdb this tries /opt/bin/ZENT.MSG, then /opt/messages/ZENT.MSG. A
  // file that messages_open turns down does not end the search.
  for (const std::filesystem::path& p : {self.parent_path() / "ZENT.MSG", self.parent_path().parent_path() / "messages" / "ZENT.MSG"})
    if (std::filesystem::is_regular_file(p, ec) && messages_open(e, p.string())) return;
}

void show(const LoadedReport& r, const std::string& name, std::FILE* out) {
  const ReportDef& d = r.def;
  std::fprintf(out, "report %s on %s %s\n", printable(name).c_str(), r.view ? "view" : "table", printable(d.table).c_str());
  for (size_t i = 0; i < d.lines.size(); ++i) std::fprintf(out, "  line %zu: %s\n", i + 1, printable(d.lines[i]).c_str());
  // A size that was given as 0 or less is kept apart from one that was not given at all, which
  // leaves the choice to the setting.
  if (d.has_page_size) std::fprintf(out, "  page size: %d%s\n", d.page_size, d.page_size <= 0 ? " (no page length)" : "");
  else std::fprintf(out, "  page size: not given (the page length setting)\n");
  std::string flags;
  // Flags count from 1, so the leftmost digit is flag 1. The digits are printed without a FLAG
  // line too, and the suffix tells the two cases apart.
  for (int f = 1; f <= kReportFlags; ++f) flags += d.flag(f) ? '1' : '0';
  std::fprintf(out, "  flags 1-18: %s%s\n", flags.c_str(), d.has_flags ? "" : " (no FLAG line)");
  for (const ReportVariable& v : d.variables) {
    // A lookup index of 0 or more decides the label, but the detail printed after it still follows
    // the kind.
    std::fprintf(out, "  variable %s type %d: %s", printable(v.name).c_str(), v.type,
                 v.lookup >= 0 ? "lookup" : kind_name(v.kind));
    if (v.kind == VariableKind::Sum || v.kind == VariableKind::Average) std::fprintf(out, " %s", printable(v.source).c_str());
    else if (v.kind == VariableKind::Expression) std::fprintf(out, " %s", printable(v.definition).c_str());
    else if (v.kind == VariableKind::Control) std::fprintf(out, " of %zu characters", v.control.size());
    std::fprintf(out, "\n");
  }
  for (const BreakItem& b : d.breaks)
    std::fprintf(out, "  break level %d: %s (%s)\n", b.level, printable(b.name).c_str(),
                 b.source == ItemSource::Column ? "column" : "variable");
  for (const LayoutItem& it : d.items) {
    std::fprintf(out, "  item %s: band line %d, column %d, width %d, lines %d, indent %d", printable(it.name).c_str(),
                 it.line, it.column, it.width, it.line_count, it.indent);
    if (it.star_fill) std::fprintf(out, ", * fill");
    // A negative count means no decimals were set; 0 is a real value and prints as "0 decimals".
    if (it.decimals >= 0) std::fprintf(out, ", %d decimals", it.decimals);
    std::fprintf(out, "\n");
  }
  for (size_t l = 0; l < d.resets.size(); ++l) {
    // Empty levels are skipped without renumbering: if just the third entry has names, the line
    // still says level 3.
    if (d.resets[l].empty()) continue;
    std::string names;
    for (const std::string& n : d.resets[l]) names += " " + printable(n);
    std::fprintf(out, "  reset level %zu:%s\n", l + 1, names.c_str());
  }
  for (size_t i = 0; i < d.bands.size(); ++i) {
    const BandLine& b = d.bands[i];
    std::fprintf(out, "  band line %zu, %s", i + 1, band_name(b.band));
    if (b.level > 0) std::fprintf(out, " %d", b.level);
    std::fprintf(out, ": %s\n", printable(b.text).c_str());
  }
  if (d.page_footing_start > 0) std::fprintf(out, "  page footing from line %d\n", d.page_footing_start);
  std::string sort;
  for (const std::string& c : d.sort_columns) sort += " " + printable(c);
  if (!sort.empty()) std::fprintf(out, "  break order:%s\n", sort.c_str());
}

}  // namespace

int command_report(const DatabaseFiles& files, const std::string& name, std::FILE* out, std::FILE* err) {
  const std::filesystem::path stem(files.stem);
  auto e = std::make_unique<Engine>();
  e->opts.headless = true;
  values_init(*e, StoreSizes{});
  // The folder of the stem becomes drive C and the bare name is opened on it: data/SALES gives C =
  // data and the name SALES. A stem without a folder uses the current one.
  const std::string dir = stem.has_parent_path() ? stem.parent_path().string() : ".";
  if (!os_init(e->os, {{'C', dir}}).empty() || open_database(*e, stem.filename().string(), true) != 0) {
    std::fprintf(err, "zdb: the engine cannot open %s\n", files.stem.c_str());
    return 1;
  }
  // Nothing here starts a program, so the interpreter state is filled in by hand before the report
  // is loaded.
  e->console.script_keys = true;
  e->vm.frames[0].temp_mark = temp_mark(*e);
  e->vm.call_code_depth = 1;
  e->vm.expect_type[0] = kAnyType;
  open_messages(*e);
  LoadedReport r;
  int message = load_report(*e, name, r);
  // With a negative table index there is no layout to build a row from, so the result of
  // load_report stands as the final message.
  if (message == 0 && r.table >= 0) {
    TableRow probe(*e, r.table);
    // The trial row is a zero-filled record buffer that row_init prepares for the table's layout,
    // so the check works without reading a stored row.
    std::vector<uint8_t> empty(kRecordBufferSize);
    probe.set_row(empty.data(), row_init(probe.layout(), empty.data()));
    message = bind_report(*e, r.def, r.columns, probe);
    remove_report_variables(*e, r.def);
  }
  // These two messages mean there is no definition to list. After any other message the definition
  // is still shown, as far as it was loaded, so the reader can look for the cause.
  if (message != kMsgNoReports && message != kMsgNoSuchReport) show(r, name, out);
  // The message is part of the answer and goes to out, while a failed open goes to err. If no text
  // was found, the number stands alone.
  if (message != 0) {
    const std::string text = message_text(*e, message).text;
    std::fprintf(out, "message %d%s%s\n", message, text.empty() ? "" : ": ", printable(text).c_str());
  }
  close_database(*e);
  return message == 0 ? 0 : 1;
}

}  // namespace zent::zdb
