// The join order of a view and the access of each of its tables: a depth-first search over
// the orders of the tables, bounded by the best cost found so far.
//
// A table placed at depth 2 or deeper must share a view column with a table placed before
// it (its join columns). Access: by the key of a join column (the last keyed one in the
// table's column order), else by an EQ or IS NULL term on a keyed column of the table
// whose value can serve a lookup, else the chain. A step examines the table's rows (a key:
// rows x 0.02 cut to an integer, held to 1..100) for every row expected so far; the rows
// expected next are the step cost times the selectivity of the terms placed with the table
// (EXISTS, NE 0.9; IS NULL, EQ 0.02; CONTAINS 0.3; GE, GT, LT, LE 0.5; others 1) times 0.02
// for each join column. An equal cost never replaces the best order.
#pragma once
#include <cstdint>
#include <vector>

namespace zent {

// Term instructions the planner tells apart.
constexpr uint8_t kTermExists = 0x70, kTermIsNull = 0x71, kTermEq = 0x72, kTermNe = 0x73;
constexpr uint8_t kTermGe = 0x74, kTermGt = 0x75, kTermLt = 0x76, kTermLe = 0x77, kTermContains = 0x78;

struct ViewPlanTable {
  int32_t rows = 0;
  std::vector<int> columns;  // the view columns it has, in the table's column order
  std::vector<bool> keyed;   // per entry of `columns`: a key can serve lookups of it
};

struct ViewPlanTerm {
  uint8_t op = 0;
  std::vector<int> columns;  // the view columns its code reads
  int left = -1;             // its left view column, -1 when none
  bool lookup = false;       // an EQ or IS NULL term whose value can serve a key lookup
};

enum class ViewAccess : uint8_t { Chain, KeyJoin, KeyTermPerRow, KeyTermConstant };

struct ViewPlanStep {
  int table = -1;
  ViewAccess access = ViewAccess::Chain;
  int key_column = -1;  // the view column whose key serves the access
  int term = -1;        // the term that gives the key value
};

struct ViewPlan {
  std::vector<ViewPlanStep> steps;       // in join order
  std::vector<int> term_level;       // per term: the step that tests it (-1: none)
  double cost = -1;
  int partial_orders = 0;            // tables tried, over the whole search
};

ViewPlan plan_view(const std::vector<ViewPlanTable>& tables, const std::vector<ViewPlanTerm>& terms);

}  // namespace zent
