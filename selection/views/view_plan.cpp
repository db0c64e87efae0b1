/*
 * Finds the cheapest join order by trying orders depth first. plan_view hands the tables and terms
 * to a Search; each call of search places one more table, gives it the terms that have just become
 * testable, picks its access and recurses with the cost and the rows expected so far. The placed
 * tables, supply counts, given terms and steps are shared by all depths, so every change is taken
 * back before the next table is tried. When no order connects all the tables, the plan comes back
 * without steps.
 */
#include "selection/views/view_plan.h"

#include <algorithm>

namespace zent {

namespace {

double factor(uint8_t op) {
  switch (op) {
    case kTermExists: case kTermNe: return 0.9;
    case kTermIsNull: case kTermEq: return 0.02;
    case kTermContains: return 0.3;
    case kTermGe: case kTermGt: case kTermLt: case kTermLe: return 0.5;
    default: return 1.0;
  }
}

class Search {
 public:
  Search(const std::vector<ViewPlanTable>& tables, const std::vector<ViewPlanTerm>& terms)
      : tables_(tables), terms_(terms), placed_(tables.size(), false), given_(terms.size(), -1) {}

  ViewPlan run() {
    for (const ViewPlanTable& t : tables_)
      for (int c : t.columns) columns_ = std::max(columns_, c + 1);
    for (const ViewPlanTerm& t : terms_)
      for (int c : t.columns) columns_ = std::max(columns_, c + 1);
    supply_.assign(size_t(columns_), 0);
    steps_.clear();
    search(0, 0.0, 1.0);
    best_.partial_orders = tried_;
    return best_;
  }

 private:
  bool supplied(int c) const { return c >= 0 && c < columns_ && supply_[size_t(c)] > 0; }

  // `cost` is the sum of the steps placed so far, `expected` the rows they should yield. Example
  // without terms: A (1000 rows) and B (50 rows) share a column keyed in A only. A first costs
  // 1000 + 50 x 1000 = 51000; B first costs 50 + 20 x 50 = 1050 and wins.
  void search(size_t depth, double cost, double expected) {
    for (size_t t = 0; t < tables_.size(); ++t) {
      if (placed_[t]) continue;
      const ViewPlanTable& table = tables_[t];
      int joins = 0;
      for (int c : table.columns) joins += supplied(c) ? 1 : 0;
      if (depth >= 1 && joins == 0) continue;
      ++tried_;

      // Place it: its columns are supplied now, and every term whose columns all are.
      ViewPlanStep step;
      step.table = int(t);
      // Collected before the table's own columns are counted in supply_; after that, every one of
      // them would pass for a join column.
      std::vector<int> join_keyed;
      for (size_t i = 0; i < table.columns.size(); ++i)
        if (supplied(table.columns[i]) && table.keyed[i]) join_keyed.push_back(table.columns[i]);
      placed_[t] = true;
      for (int c : table.columns) ++supply_[size_t(c)];
      std::vector<int> mine;
      for (size_t k = 0; k < terms_.size(); ++k) {
        if (given_[k] >= 0) continue;
        bool all = true;
        for (int c : terms_[k].columns) all = all && supplied(c);
        if (!all) continue;
        given_[k] = int(depth);
        mine.push_back(int(k));
      }

      if (depth >= 1 && !join_keyed.empty()) {
        step.access = ViewAccess::KeyJoin;
        step.key_column = join_keyed.back();
      } else {
        for (size_t k = 0; k < terms_.size() && step.access == ViewAccess::Chain; ++k) {
          const ViewPlanTerm& term = terms_[k];
          if (given_[k] < 0 || !term.lookup || (term.op != kTermEq && term.op != kTermIsNull)) continue;
          for (size_t i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i] != term.left || !table.keyed[i]) continue;
            // A term that reads no second view column has one value for the whole read, so a
            // single lookup is enough; otherwise the lookup is repeated for each combination of
            // the earlier levels.
            step.access = term.columns.size() <= 1 ? ViewAccess::KeyTermConstant : ViewAccess::KeyTermPerRow;
            step.key_column = term.left;
            step.term = int(k);
            break;
          }
        }
      }
      double examined = double(table.rows);
      if (step.access != ViewAccess::Chain) {
        // 130 rows give 2.6, cut to 2; 30 rows give 0, raised to 1; 10000 rows give 200, held to
        // 100.
        examined = double(int64_t(double(table.rows) * 0.02));
        examined = std::clamp(examined, 1.0, 100.0);
      }
      const double step_cost = examined * expected;
      const double new_cost = cost + step_cost;
      double selectivity = 1.0;
      for (int k : mine) selectivity *= factor(terms_[size_t(k)].op);
      for (int i = 0; i < joins; ++i) selectivity *= 0.02;

      steps_.push_back(step);
      // Further steps can only add cost as long as row counts are not negative, so a partial order
      // that has reached the best cost is dropped here.
      if (best_.cost < 0 || new_cost < best_.cost) {
        if (depth + 1 < tables_.size()) {
          search(depth + 1, new_cost, selectivity * step_cost);
        } else {
          best_.cost = new_cost;
          best_.steps = steps_;
          best_.term_level = given_;
        }
      }
      steps_.pop_back();

      for (int k : mine) given_[size_t(k)] = -1;
      // A count rather than a flag: a column shared with a table placed earlier stays supplied
      // after this one is taken back.
      for (int c : table.columns) --supply_[size_t(c)];
      placed_[t] = false;
    }
  }

  const std::vector<ViewPlanTable>& tables_;
  const std::vector<ViewPlanTerm>& terms_;
  std::vector<bool> placed_;
  int columns_ = 0;
  std::vector<int> supply_;  // per view column: placed tables that have it
  std::vector<int> given_;   // per term: the depth it was given at, -1 none
  std::vector<ViewPlanStep> steps_;
  ViewPlan best_;
  int tried_ = 0;
};

}  // namespace

ViewPlan plan_view(const std::vector<ViewPlanTable>& tables, const std::vector<ViewPlanTerm>& terms) {
  if (tables.empty()) return {};
  return Search(tables, terms).run();
}

}  // namespace zent
