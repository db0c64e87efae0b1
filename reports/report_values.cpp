// The values of a report's variables for each row: expressions, sums, averages, page
// numbers, resets and the values compared for breaks.
#include <cmath>
#include <cstdlib>

#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "expr/operators/compare.h"
#include "platform/bytes.h"
#include "reports/report_printer.h"
#include "reports/report_reader.h"
#include "screens/lookups.h"
#include "values/constants.h"
#include "values/conversions.h"
#include "values/variables.h"

namespace zent {

namespace {

// Works out the report variables for each row and finds where groups break. For a row, run calls
// evaluate_expressions, then break_level, then add_sums, and save_break_values once the row is
// printed. Values live in engine variables reached by name, while sums_ keeps the running totals
// by variable index and only a reset clears them. The snapshot and restore pair lets break
// footings show the expressions of the previous row.
constexpr int64_t kSumIntegerLimit = 999'999'999;
// Measured in the units currency_units returns, not in whole amounts.
constexpr int64_t kSumCurrencyLimit = 9'999'999'999'999'999;

// a / n rounded half away from zero.
int64_t rounded_quotient(int64_t a, int64_t n) {
  // n must be above 0. For 7 / 2 the rest is 1 and 1 * 2 >= 2, so 3 becomes 4; -7 / 2 gives -4,
  // and 7 / 3 stays 2.
  const int64_t q = a / n, r = a % n;
  if (std::llabs(r) * 2 >= n) return a < 0 ? q - 1 : q + 1;
  return q;
}

ValueRef typed_value(Engine& e, int16_t type, int64_t units, double real) {
  // Only one of units and real counts, depending on the type; a type that cannot be summed gives a
  // null.
  uint8_t p[8] = {};
  switch (type) {
    case T_INTEGER: case T_DATE: case T_TIME: wr32(p, uint32_t(int32_t(units))); break;
    case T_REAL: wrf32(p, float(real)); break;
    case T_DOUBLE: wrf64(p, real); break;
    case T_CURRENCY: currency_from_units(units, p); break;
    default: return null_of(e, type);
  }
  return temp_new(e, type, p, 0);
}

}  // namespace

void ReportPrinter::evaluate_expressions() {
  RowScope scope(e_, &current_);
  if (def_.lookups) def_.lookups->new_round();
  // Definition order matters: each value is assigned at once, so an expression sees this row's
  // value of the variables above it and the last value of those below.
  for (const ReportVariable& v : def_.variables) {
    if (v.kind != VariableKind::Expression) continue;
    if (v.lookup >= 0) {
      // The first row of the lookup's table that the current row's condition selects.
      const int found = def_.lookups->run(e_, v.lookup, &current_);
      if (found < 0) throw ReportFailed{};
      // A row lookup stores the number run found, any other lookup the value it looked up.
      var_assign(e_, v.name, v.row_lookup ? make_integer(e_, found) : lookup_value(e_, def_.lookups->at(size_t(v.lookup))));
      continue;
    }
    if (v.code.empty()) continue;
    uint8_t& expect = e_.vm.expect_type[size_t(e_.vm.depth)];
    const uint8_t saved = expect;
    // The expression may give any type. The slot belongs to the current call depth, so the
    // caller's expectation is put back afterwards.
    expect = kAnyType;
    const InvokeResult r = call_code(e_, expr_code(v.code.data()));
    expect = saved;
    if (r.kind != ResultKind::Value) throw ReportFailed{};
    // A missing result becomes a null, so the last row's value does not linger.
    var_assign(e_, v.name, r.value ? r.value : generic_null(e_));
  }
}

void ReportPrinter::add_sums() {
  for (size_t i = 0; i < def_.variables.size(); ++i) {
    const ReportVariable& v = def_.variables[i];
    if (v.kind != VariableKind::Sum && v.kind != VariableKind::Average) continue;
    // A variable source is read with its present value, so a sum of another sum includes this row
    // only if that one is defined earlier.
    const ValueRef x = v.source_column >= 0 ? current_.column_at(e_, v.source_column) : var_find(e_, v.source);
    Accumulator& a = sums_[i];
    // Nulls are neither added nor counted: 4, null and 8 average to 6. After an overflow nothing
    // more is added until a reset.
    if (x && !is_null(x) && !a.overflow) {
      switch (value_type(x)) {
        case T_INTEGER: case T_DATE: case T_TIME: a.units += rd32s(x); break;
        case T_CURRENCY: a.units += currency_units(x); break;
        case T_REAL: a.real += rdf32(x); break;
        case T_DOUBLE: a.real += rdf64(x); break;
        default: continue;
      }
      ++a.count;
      const int16_t t = value_type(x);
      // An integer average has no limit of its own, since only its quotient is stored.
      if ((t == T_INTEGER && v.kind == VariableKind::Sum && std::llabs(a.units) > kSumIntegerLimit) ||
          (t == T_CURRENCY && std::llabs(a.units) > kSumCurrencyLimit) ||
          (t == T_REAL && std::fabs(a.real) > 9e37))
        a.overflow = true;
    }
    const int16_t t = v.source_type;
    ValueRef result;
    // No value yet, or an overflow, shows as null instead of 0 or a wrong total.
    if (a.count == 0 || a.overflow) {
      result = null_of(e_, v.value_type ? v.value_type : t);
    } else if (v.kind == VariableKind::Sum) {
      result = typed_value(e_, t, a.units, a.real);
    } else if (t == T_REAL || t == T_DOUBLE) {
      result = typed_value(e_, t, 0, a.real / double(a.count));
    } else {
      // Whole-number and currency averages are rounded, so a total of 7 over 2 values gives 4.
      result = typed_value(e_, t, rounded_quotient(a.units, a.count), 0);
    }
    var_assign(e_, v.name, result);
  }
}

void ReportPrinter::reset_variable(int index) {
  ReportVariable& v = def_.variables[size_t(index)];
  // Page numbers and control codes keep their values even when a RESET line names them. Clearing
  // the accumulator of the others also lifts an overflow.
  if (v.kind == VariableKind::Page || v.kind == VariableKind::Control) return;
  sums_[size_t(index)] = Accumulator{};
  var_assign(e_, v.name, null_of(e_, v.value_type ? v.value_type : int16_t(T_TEXT)));
}

void ReportPrinter::reset_list(int level) {
  // List numbers outside the range do nothing, so run can ask for the list after the last level
  // without checking.
  if (level < 1 || level > kReportResetLevels) return;
  const TempMark mark = temp_mark(e_);
  for (const std::string& name : def_.resets[size_t(level - 1)]) {
    const int i = report_variable_index(def_, name);
    if (i >= 0) reset_variable(i);
  }
  temp_reset(e_, mark);
}

void ReportPrinter::set_page_variables() {
  const TempMark mark = temp_mark(e_);
  for (const ReportVariable& v : def_.variables)
    if (v.kind == VariableKind::Page) var_assign(e_, v.name, make_integer(e_, page_));
  temp_reset(e_, mark);
}

std::vector<TempCopy> ReportPrinter::snapshot_expressions() {
  std::vector<TempCopy> out;
  // Without break items no footing needs old values, so the copies are spared.
  if (def_.breaks.empty()) return out;
  for (const ReportVariable& v : def_.variables) {
    if (v.kind != VariableKind::Expression) continue;
    const ValueRef ref = var_find(e_, v.name);
    // A variable that is not found still takes a place, because restore_expressions matches values
    // by position alone.
    out.emplace_back(ref ? ref : generic_null(e_));
  }
  return out;
}

void ReportPrinter::restore_expressions(const std::vector<TempCopy>& values) {
  if (values.empty()) return;
  size_t k = 0;
  for (const ReportVariable& v : def_.variables) {
    if (v.kind != VariableKind::Expression || k >= values.size()) continue;
    var_assign(e_, v.name, values[k++].materialize(e_));
  }
}

// The break item's value on the current row.
static ValueRef break_value(Engine& e, const ReportDef& def, TableRow& row, const BreakItem& b) {
  if (b.source == ItemSource::Column) return row.column_at(e, b.index);
  const ValueRef v = var_find(e, def.variables[size_t(b.index)].name);
  return v ? v : generic_null(e);
}

int ReportPrinter::break_level() {
  // Before the first row is saved there is nothing to compare, and that counts as no break.
  if (break_values_.size() != def_.breaks.size()) return 0;
  // Searched from level 1 up, so the outermost change decides: if levels 1 and 3 both change, the
  // result is 1.
  for (int level = 1; level <= kReportMaxLevels; ++level)
    for (int i : breaks_by_level_[size_t(level)]) {
      const ValueRef now = break_value(e_, def_, current_, def_.breaks[size_t(i)]);
      const ValueRef before = break_values_[size_t(i)].materialize(e_);
      if (!compare_values(e_, now, before, kCmpEqual | kCmpConvert)) return level;
    }
  return 0;
}

void ReportPrinter::save_break_values() {
  // Filled in the order of def_.breaks, since break_level reads the values by the same index.
  break_values_.clear();
  for (const BreakItem& b : def_.breaks) break_values_.emplace_back(break_value(e_, def_, current_, b));
}

}  // namespace zent
