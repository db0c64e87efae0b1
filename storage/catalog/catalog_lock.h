// The database lock's short critical sections around read-modify-writes of shared fields of
// file 1 (counters, single catalog entries, the length word of a deleted row). Nestable; only
// the outermost call locks. Nothing happens in single-user mode.
#pragma once

namespace zent {

struct Engine;

void enter_catalog(Engine& e);
void leave_catalog(Engine& e);

// Holds the critical section for its lifetime.
class CatalogSection {
 public:
  explicit CatalogSection(Engine& e) : e_(e) { enter_catalog(e_); }
  ~CatalogSection() { leave_catalog(e_); }
  CatalogSection(const CatalogSection&) = delete;
  CatalogSection& operator=(const CatalogSection&) = delete;

 private:
  Engine& e_;
};

// Holds kCatalogSaveByte for its lifetime in multi-user mode: exclusively around a save of the
// directories and the header, shared around a reading of them. The byte is held only while
// the file is written, so the wait is short and has no limit.
class CatalogSaveLock {
 public:
  CatalogSaveLock(Engine& e, bool saving);
  ~CatalogSaveLock();
  CatalogSaveLock(const CatalogSaveLock&) = delete;
  CatalogSaveLock& operator=(const CatalogSaveLock&) = delete;

 private:
  Engine& e_;
  bool held_ = false;
};

}  // namespace zent
