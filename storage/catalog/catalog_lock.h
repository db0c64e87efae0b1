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

}  // namespace zent
