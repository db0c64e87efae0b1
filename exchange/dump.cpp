// BACKUP: the checks and locks, then the parts of the dump in their order.
#include "exchange/dump.h"

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "exchange/dump_format.h"
#include "exchange/dump_internal.h"
#include "messages/messages.h"
#include "platform/file_ops.h"
#include "security/access.h"
#include "security/passwords.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/locks/command_locks.h"
#include "storage/locks/locks.h"

namespace zent {

void screen_line(Engine& e, const std::string& text) {
  ScreenOnly only(e);
  put_text(e, text);
  new_line(e);
}

// The size is tested after a line is appended, so the buffer can pass this mark by one line. The
// extra 8192 bytes reserved in start_bulk take that up: 65535 plus a line of 4106 and its line end
// is 69643, below 73728.
constexpr size_t kBulkBytes = size_t(1) << 16;

void Dump::put(std::string_view line) {
  if (bulk_on) {
    bulk.append(line);
    bulk += "\r\n";
    if (bulk.size() >= kBulkBytes) flush_bulk();
  } else {
    put_text(e, line);
    new_line(e);
  }
  // Both paths charge the line and its two line-end bytes, so a line of 10 characters lowers the
  // estimate by 12. This keeps the free space roughly known between two measurements.
  estimate -= int64_t(line.size()) + 2;
  ++since_measure;
}

void Dump::start_bulk() {
  const Console& c = e.console;
  // Lines are gathered only when the file is the sole channel; with screen or printer on, they
  // have to pass through put_text to reach those too.
  bulk_on = c.file_on && c.out.open && !c.screen_on && !c.printer_on;
  if (bulk_on) bulk.reserve(kBulkBytes + 8192);
}

void Dump::flush_bulk() {
  if (!bulk_on) return;
  // A failed write gives the file up: the lines after it go to the channels left on.
  if (!write_output_bytes(e, bulk)) bulk_on = false;
  bulk.clear();
}

void Dump::put(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) put(l);
}

void Dump::measure() {
  // Bytes still in the buffer would otherwise be missing from the free space measured below.
  flush_bulk();
  const std::string& name = e.console.out.name;
  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    // Clearing bit 0x20 folds lower case to upper: 'b' (0x62) becomes 'B' (0x42). Names without a
    // drive, or with one beyond D, leave drive at 0.
    const char c = char(name[0] & ~0x20);
    if (c >= 'A' && c <= 'D') drive = c;
  }
  std::optional<uint64_t> free;
  // A function set here takes the place of the real disk query.
  if (e.exchange.free_space) {
    free = e.exchange.free_space(e, drive);
  } else if (const std::optional<DiskSpace> s = disk_space(e.os, drive)) {
    free = s->free_bytes;
  }
  // An unknown amount counts as no space. The cap makes the value fit a signed number with room to
  // spare.
  estimate = free ? int64_t(std::min<uint64_t>(*free, uint64_t(INT64_MAX / 2))) : 0;
  since_measure = 0;
}

void Dump::put_format_settings() {
  put(flag_setting_lines(e));
  put(null_text_line(e));
  put(data_sequence_lines(e));
  put(currency_line(e));
  put(tolerance_line(e));
}

// The opening of a later disk. It repeats what backup_database writes at the start of a full dump
// on several disks, with the current disk number.
void Dump::put_disk_start() {
  put(quote_setting_lines(e));
  put_format_settings();
  put(disk_prompt_lines(e, disk));
}

void abandon_dump(Dump& d) {
  Engine& e = d.e;
  Console& c = e.console;
  d.abandoned = true;
  // The gathered lines must go out while the file is still open; close_output comes further down.
  d.flush_bulk();
  d.bulk_on = false;
  if (e.vm.show_messages && (d.to_file || c.printer_on)) screen_line(e, " Switch output back to screen");
  close_output(e);
  c.printer_on = false;
  c.screen_on = true;
}

namespace {

// The lookups and rights of a named table and its columns; 0 or -1 with the error set.
int check_named_table(Dump& d) {
  Engine& e = d.e;
  const std::string& name = *d.r.table;
  const int found = find_table(e, name, &d.table);
  if (found == kTableMissing) {
    set_message_arg(e, name, 1);
    set_error(e, kMsgNoSuchTable);
    return -1;
  }
  d.table_is_view = found == kTableView;
  // The rights are checked before the lock is taken, so a refused request does not reach
  // lock_table.
  if (d.definition() && !check_owner(e)) return -1;
  if (d.data() && !check_access(e, d.table, AccessKind::Read)) return -1;
  if (lock_table(e, "BACKUP", d.table) != 0) return -1;
  end_command(e);
  // The column list stays empty here, which stored_columns takes as no selection by name.
  if (d.r.all_columns) return 0;
  for (const std::string& c : d.r.columns) {
    int column = -1;
    if (find_column(e, c, d.table, &column) != 1) {
      set_message_arg(e, c, 1);
      set_error(e, kMsgColumnNotInTable);
      return -1;
    }
    d.columns.push_back(column);
  }
  return 0;
}

// The saved pictures go back when BACKUP ends, on every way out.
class PictureGuard {
 public:
  explicit PictureGuard(Engine& e) : e_(e), date_(e.values.fmt.date_picture), time_(e.values.fmt.time_picture) {}
  ~PictureGuard() {
    e_.values.fmt.date_picture = date_;
    e_.values.fmt.time_picture = time_;
  }
  PictureGuard(const PictureGuard&) = delete;
  PictureGuard& operator=(const PictureGuard&) = delete;
  const std::string& date() const { return date_; }
  const std::string& time() const { return time_; }

 private:
  Engine& e_;
  std::string date_, time_;
};

}  // namespace

void backup_database(Engine& e, const DumpRequest& r) {
  if (!e.storage.open) return set_error(e, kMsgNoDatabase);
  if (command_lock_start(e, r.table ? kLockDumpTable : kLockDumpAll) != 0) return;
  Dump d(e, r);
  d.full = !r.plain;
  d.width = r.plain ? kDumpWidthPlain : kDumpWidthFull;
  d.several = r.several_disks;
  if (r.table) {
    if (check_named_table(d) != 0) return;
  } else if (d.definition() && !check_owner(e)) {
    return;
  }

  const PictureGuard pictures(e);
  d.saved_date = pictures.date();
  d.saved_time = pictures.time();
  d.to_file = e.console.file_on && e.console.out.open;
  d.start_bulk();
  // Declared after `d` and the picture guard, so it runs before both are destroyed and also covers
  // the early returns below.
  struct BulkFlush {
    Dump& d;
    ~BulkFlush() { d.flush_bulk(); }
  } flush_at_end{d};
  if (d.several && d.to_file) {
    d.measure();
    // Nothing has been written yet, so a disk that is too small is swapped before the first line.
    // change_disk returns true only once the estimate reaches the floor, which ends the loop.
    while (d.estimate < kDumpSpaceFloor)
      if (!change_disk(d, false, true)) return abandon_dump(d);
  }

  if (d.full) d.put(quote_setting_lines(e));
  if (d.several) {
    d.put_format_settings();
    d.put(disk_prompt_lines(e, d.disk));
  }
  if (d.definition()) write_definition(d);
  // With several disks these settings were written above, before the disk prompt; with one disk
  // they are needed just ahead of the rows.
  if (!d.several && d.data() && d.full) d.put_format_settings();
  // False means that the dump was abandoned or the rows failed, so the closing parts are left out.
  if (d.data() && !write_data(d)) return;
  if (d.several) d.put(last_disk_line(e));
  if (d.data() && d.full) {
    Secret user;
    if (user_for_dump(e, user)) d.put("USER  " + std::string(user.view()));
    // The rows were written under the data pictures, so the pictures in force before the dump are
    // set again by these lines.
    d.put(picture_lines(e, d.saved_date, d.saved_time));
    d.put(own_sequence_lines(e));
  }
  if (d.definition()) write_rights(d);
  if (d.full && e.values.fmt.blank != ' ') d.put(std::string("SET BLANK=") + char(e.values.fmt.blank));
}

}  // namespace zent
