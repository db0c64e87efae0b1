// The rows of a dump, and the disk changes while they are written.
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "console/console.h"
#include "console/keys.h"
#include "console/message_display.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "exchange/dump_format.h"
#include "exchange/dump_internal.h"
#include "platform/dos_names.h"
#include "security/access.h"
#include "selection/cond_run.h"
#include "selection/selection.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/catalog/table_info.h"
#include "storage/db_files.h"

namespace zent {

namespace {

// The tables whose rows are written, RULES last.
std::vector<int> data_tables(const Dump& d) {
  const Engine& e = d.e;
  // A named view gives an empty list, so write_data succeeds without writing rows.
  if (d.table >= 0) return d.table_is_view ? std::vector<int>{} : std::vector<int>{d.table};
  std::vector<int> out;
  int rules = -1;
  for (int t = 0; t < table_count(e.storage); ++t) {
    const uint8_t* td = table_def(e.storage, t);
    if (is_system_table(e, t) || is_view(e, t) || td_row_count(td) <= 0) continue;
    // RULES is held back and appended after the loop: tables A, RULES, B are written as A, B,
    // RULES.
    if (catalog_name_equal(std::string_view(reinterpret_cast<const char*>(td + kTdName), 8), "RULES")) rules = t;
    else out.push_back(t);
  }
  if (rules >= 0) out.push_back(rules);
  return out;
}

// Layout indexes of the stored columns written for table t.
std::vector<size_t> stored_columns(const Dump& d, int t, const TableLayout& l) {
  // Returns positions in the layout, not column numbers, because the row writer indexes l.columns
  // with them.
  std::vector<size_t> out;
  auto stored = [&](size_t i) { return cd_type(column_def(d.e.storage, l.columns[i].column)) > 0; };
  if (t == d.table && !d.columns.empty()) {
    // The outer loop runs over the request, so the columns come out in the order asked for, and
    // one named twice comes out twice.
    for (int c : d.columns)
      for (size_t i = 0; i < l.columns.size(); ++i)
        if (l.columns[i].column == c && stored(i)) out.push_back(i);
    return out;
  }
  // System columns are left out only for the "all" list; a dump without it keeps them.
  for (size_t i = 0; i < l.columns.size(); ++i)
    if (stored(i) && !(d.r.all_columns && is_system_column(l.columns[i].name.data()))) out.push_back(i);
  return out;
}

// The data pictures while rows are written.
class DataPictures {
 public:
  explicit DataPictures(Engine& e) : e_(e) { set(); }
  ~DataPictures() {
    e_.values.fmt.date_picture = date_;
    e_.values.fmt.time_picture = time_;
  }
  DataPictures(const DataPictures&) = delete;
  DataPictures& operator=(const DataPictures&) = delete;
  // Separate from the constructor because change_disk puts the user's pictures back in mid-table,
  // and the row loop must then set the data pictures again.
  void set() {
    e_.values.fmt.date_picture = kDataDatePicture;
    e_.values.fmt.time_picture = data_time_picture(e_);
  }

 private:
  Engine& e_;
  // These copies are made before the constructor body calls set(), so they hold the user's
  // pictures. They read e_, which must therefore stay declared above them.
  std::string date_ = e_.values.fmt.date_picture, time_ = e_.values.fmt.time_picture;
};

// "Press [ESC] to abort, anything else to continue" when a key waits; true to abandon.
bool dump_abort_prompt(Engine& e) {
  if (!e.vm.esc_check || !key_waiting(e)) return false;
  ScreenOnly only(e);
  // This takes the key that was waiting; the answer to the prompt is the next key read.
  read_key(e);
  new_line(e);
  put_text(e, "Press [ESC] to abort, anything else to continue");
  const uint16_t key = read_key(e);
  new_line(e);
  return key == KEY_ESC;
}

// Device and inode together identify a file whatever its name. With `known` false no comparison is
// made.
struct FileIdentity {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// One table's rows; false when the dump ends here.
bool write_table_rows(Dump& d, int t, DataPictures& pictures) {
  Engine& e = d.e;
  const TableLayout l = table_layout(e, t);
  const std::vector<size_t> cols = stored_columns(d, t, l);
  const std::string name = catalog_name_text(table_def(e.storage, t) + kTdName);
  const bool named = t == d.table;

  CondRun cond;
  const bool with_where = named && d.r.where_header != 0;
  if (with_where && cond_run_open(e, cond, d.r.where_header, d.r.where_bytes, t) != 0) return false;
  Selection sel;
  SelectOptions opt;
  opt.warn_empty = false;
  const SortOrder* order = named && !d.r.order.empty() ? &d.r.order : nullptr;
  if (open_selection(e, sel, t, with_where ? &cond : nullptr, order, opt) != 0) return false;
  // Declared after the selection was opened, so a failed open is not closed here. It is destroyed
  // before `sel` and `cond`, which the selection may still use.
  struct Closer {
    Engine& e;
    Selection& s;
    ~Closer() { close_selection(e, s); }
  } closer{e, sel};

  const char delimit = char(e.values.fmt.delimit), plus = char(e.values.fmt.plus);
  const std::string null_text = written_null_text(e);
  const std::string null_first = null_first_value(e);
  std::vector<bool> warned(cols.size(), false);
  bool head = false, first = true;
  std::vector<std::string> lines;
  while (true) {
    const bool checking = d.several && d.to_file;
    // Measurements grow rarer as the dump goes on: with checks at 1 the next is due after more
    // than 50 lines, at 2 after more than 100. An estimate below the floor forces one at once.
    const bool due = first || d.since_measure > 50 * int64_t(std::max(1, d.checks));
    if (checking && (due || d.estimate < kDumpSpaceFloor)) {
      d.measure();
      ++d.checks;
      if (d.estimate < kDumpSpaceFloor) {
        // Space is checked before the next row is fetched, so a change of disk falls between two
        // rows and never splits one. `head` tells change_disk whether a LOAD is still open.
        if (!change_disk(d, head, false)) {
          abandon_dump(d);
          return false;
        }
        pictures.set();
        // The next row then writes a new LOAD line, since each disk needs its own.
        head = false;
      }
    } else if (!first && dump_abort_prompt(e)) {
      abandon_dump(d);
      return false;
    }
    // Anything but 1 ends the loop, the end of the rows as well as a failure; sel.failed tells
    // them apart below.
    if (selection_next(e, sel) != 1) break;
    // The LOAD line waits for the first row, so a table that yields none gets neither LOAD nor
    // END.
    if (d.full && !head) {
      d.put("LOAD  " + name);
      head = true;
    }
    first = false;
    RowPacker packer(d.width, delimit, plus);
    lines.clear();
    for (size_t k = 0; k < cols.size(); ++k) {
      const size_t i = cols[k];
      bool broken = false;
      const std::string v = dump_value_text(e, l, i, sel.data, sel.length, broken);
      // One warning for each column of a table, however many of its rows are affected.
      if (broken && !warned[k]) {
        warned[k] = true;
        ScreenOnly only(e);
        storage_warning(e, "-WARNING- Line ends in column " + catalog_name_text(reinterpret_cast<const uint8_t*>(
                                                                    l.columns[i].name.data())) +
                               " of table " + name + " are written as blanks");
      }
      const bool null_value = v == null_text;
      // A null in the first column is written in the form from null_first_value; in later columns
      // the plain null text is kept.
      packer.add(k == 0 && null_value ? null_first : v, l.columns[i].type == T_TEXT || l.columns[i].type == T_NOTE,
                 lines);
    }
    packer.finish(lines);
    d.put(lines);
  }
  if (sel.failed) return false;
  // `first` is still set, so the condition let no row through. The false result also stops
  // backup_database from writing its closing parts.
  if (first && with_where) {
    ScreenOnly only(e);
    show_warning(e, kMsgSelectionFailed, "-WARNING- No rows satisfy the where clause");
    return false;
  }
  if (head) d.put("END");
  return true;
}

}  // namespace

bool write_data(Dump& d) {
  // Held across all tables, so the user's pictures come back on every return.
  DataPictures pictures(d.e);
  for (int t : data_tables(d)) {
    // A table without the read right is skipped and the dump goes on.
    if (!may_access(d.e, t, AccessKind::Read)) continue;
    if (!write_table_rows(d, t, pictures)) return false;
  }
  return true;
}

// Finishes the current file, waits for a new disk and creates a file of the same name there. At
// the start there is no content to finish and no disk number to advance. False means [ESC] was
// pressed; the output is then closed and the caller must abandon the dump.
bool change_disk(Dump& d, bool head_written, bool at_start) {
  Engine& e = d.e;
  Console& c = e.console;
  if (!at_start) {
    if (head_written && d.full) d.put("END");
    // The closing lines and the next disk's settings are written under the user's pictures;
    // write_table_rows sets the data pictures again afterwards.
    e.values.fmt.date_picture = d.saved_date;
    e.values.fmt.time_picture = d.saved_time;
    d.put(picture_lines(e, d.saved_date, d.saved_time));
    if (d.full) d.put(data_sequence_lines(e));
  }
  // Without this, lines gathered for the old disk would end up in the new file.
  d.flush_bulk();
  FileIdentity closed;
  struct stat st {};
  // The identity has to be read while the file is open; close_output follows.
  if (c.out.open && fstat(c.out.file.fd(), &st) == 0) closed = {true, st.st_dev, st.st_ino};
  // The two switches are kept across close_output, so the same channels stay on for the next disk.
  const bool screen = c.screen_on, printer = c.printer_on;
  close_output(e);
  c.screen_on = screen;
  c.printer_on = printer;
  while (true) {
    uint16_t key = 0;
    {
      ScreenOnly only(e);
      put_text(e, "Change disks, any key to continue, [ESC] to abort...");
      key = read_key(e);
      new_line(e);
    }
    if (key == KEY_ESC) return false;
    // Resolved anew on every turn, because the name may lead elsewhere once the disk has been
    // changed.
    const std::optional<std::string> host = dos_to_host(e.os, c.out.name, NameUse::Create);
    struct stat now {};
    // The name still leads to the file just written: creating it anew would empty it.
    const bool same = host && closed.known && stat(host->c_str(), &now) == 0 && now.st_dev == closed.dev &&
                      now.st_ino == closed.ino;
    if (!same && host && c.out.file.create(*host, Share::DenyNone)) {
      c.out.open = true;
      c.out.fill = 0;
      c.file_on = true;
      d.measure();
      if (d.estimate >= kDumpSpaceFloor) break;
      // The new file is given up and the output marked closed, so the next turn starts from the
      // same state as this one.
      c.out.file.close();
      c.out.open = false;
      c.file_on = false;
    }
    // Shown for each reason to ask again: the old file is still there, the name cannot be resolved
    // or created, or the space is too small.
    screen_line(e, "Not enough space on this disk");
  }
  // backup_database writes the opening lines itself in this case, and the disk number stays as it
  // is.
  if (at_start) return true;
  ++d.disk;
  if (d.everything()) d.put_disk_start();
  return true;
}

}  // namespace zent
