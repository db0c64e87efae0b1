// DCh: the size and free space of a drive's file system and of the machine's memory.
#include "utilities/disk_listings.h"

#include "console/console.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "platform/dos_names.h"
#include "platform/file_ops.h"
#include "platform/memory.h"
#include "utilities/listing_format.h"

namespace zent {

namespace {

// Prints disk and memory sizes as right-aligned numbers with a text after them. `show_disk_space`
// takes the drive from the given name, or the current drive without one, and stops with an error
// before printing when that drive has no sizes to give.
void size_line(Engine& e, uint64_t n, std::string_view text) {
  put_text(e, right_number(n, 10) + std::string(text));
  new_line(e);
}

}  // namespace

void show_disk_space(Engine& e, std::optional<std::string_view> name) {
  const char drive = name ? dos_name_drive(e.os, *name) : os_current_drive(e.os);
  const auto disk = disk_space(e.os, drive);
  if (!disk) return set_error(e, kMsgInvalidDrive);
  size_line(e, disk->total_bytes, " bytes total disk space ");
  size_line(e, disk->free_bytes, " bytes available on disk ");
  new_line(e);
  // Unlike the disk, memory that cannot be measured is no error: a default MemorySize stands in
  // and both lines still appear.
  const MemorySize memory = machine_memory().value_or(MemorySize{});
  size_line(e, memory.total_bytes, " bytes total memory ");
  size_line(e, memory.available_bytes, " bytes free ");
}

}  // namespace zent
