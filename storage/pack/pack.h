// PACK and RELOAD: the rows of every table copied without deleted and forwarding records,
// every key rebuilt, into files beside the database (PACK, then switched in) or into a new
// database (RELOAD, the open one unchanged).
//
// PACK writes `<file 1>.pack-1`, `-2` and `-3`, and switches by a marker file
// (`<file 1>.pack-switch`, naming the three destinations) made once the copies are complete
// and on disk: the copies are renamed over the rows, key and catalog files in that order and
// the marker deleted. A process killed before the marker leaves the old database whole (the
// copies are deleted at the next open); after it, the next open completes the renames.
#pragma once
#include <string>
#include <string_view>

namespace zent {

struct Engine;

// Packs the open database (single-user, at least one table). The rows laid out as the
// in-place algorithm lays them: the chains followed through a 32768-byte buffer filled from
// the smallest pending position, live records appended in table order as they fit.
void pack_database(Engine& e);

// Copies the open database into the database `name` (whose three files must not exist:
// error 500, nothing touched). The open database stays open and unchanged; an interrupted
// or failed copy deletes the files it made, and the new catalog file gets its content in
// one last write, so a half copy never opens. 0, or -1 with the error set.
int reload_database(Engine& e, std::string_view name);

// Called by open before the files are opened: completes a switch of packed files found half
// done, or deletes copies found without their marker. Nothing while another process has
// the database open.
void finish_pack_switch(const std::string& catalog_host_path);

}  // namespace zent
