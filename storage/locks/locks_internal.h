// What the parts of the lock layer share: the lock file, its lock area, the markers, waiting.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "storage/storage.h"

namespace zent {

struct Engine;

using Queue = std::array<int16_t, 5>;

// Markers, far past any file content: a shared lock per table in use, an exclusive lock per
// ticket while its owner waits.
constexpr uint32_t kUseMarkers = 0xFFFF0000u;
constexpr uint32_t kTicketMarkers = 0xFFFF0100u;
inline uint32_t use_marker(int table) { return kUseMarkers + uint32_t(table); }
inline uint32_t ticket_marker(int table, int ticket) {
  return kTicketMarkers + uint32_t(table) * 5 + uint32_t(ticket - 1);
}

File& lock_file(Engine& e);
// Byte 56 of the in-memory lock area shows the database lock (a section's counts as shared).
void mirror_db_lock(Storage& s);
inline uint8_t& state_of(Storage& s, int t) { return s.fixed[size_t(57 + t)]; }

// Unlocks a range this user holds: failing is the consistency failure of `multi`.
void must_unlock(Engine& e, uint32_t offset, uint32_t length);
// Sleeps one waiting step, also while a Ctrl-Break is pending.
void lock_sleep(Engine& e);
// Locks byte 136 for a section of the layer, waiting without a limit.
void lock_db_byte_unlimited(Engine& e);

// The shared counters and queues, straight from and to the file (not through the read-only
// guard: they are the protocol's, not the database's).
int read_use_counter(Engine& e, int table);
void write_use_counter(Engine& e, int table, int value);
Queue read_queue(Engine& e, int table);
void write_queue(Engine& e, int table, const Queue& q);
void read_lock_area(Engine& e, uint32_t offset, void* buf, size_t n);
void write_lock_area(Engine& e, uint32_t offset, const void* buf, size_t n);

// Repairs (with byte 136 held, when the repair is on): counters no live user marks are lowered
// to this user's share; tickets nobody marks leave the queue.
bool lock_repair_on(const Engine& e);
void repair_use_counter(Engine& e, int table);
void repair_all_use_counters(Engine& e);
void repair_queue(Engine& e, int table);

// The wait: tries `attempt` until it succeeds; between tries one step of sleep and the progress
// line; at the limit or a key, the question (SETLOCK gives up without it). False with error 380
// naming the command when the user gave up.
bool wait_for_lock(Engine& e, std::string_view name, const std::function<bool()>& attempt);
// The progress line after `waited` of `limit` steps.
std::string lock_progress_text(int waited, int limit);

}  // namespace zent
