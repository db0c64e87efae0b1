// Variables, expressions, sums and items of a report bound to the engine.
#include "reports/report_bind.h"

#include <algorithm>
#include <array>

#include "core/message_numbers.h"
#include "reports/report_reader.h"
#include "engine/engine.h"
#include "expr/code_runner.h"
#include "expr/compiler/compiler.h"
#include "expr/conditions/conditions.h"
#include "screens/lookups.h"
#include "values/temp_area.h"
#include "values/variables.h"

namespace zent {

namespace {

// Gives each variable of a report a type and a way to be computed, then lets the layout items take
// their types from variables and columns. Definition order matters: bind_variable makes sure a
// variable exists in the engine before the next is bound, so later sums and expressions can refer
// to it. A sum or average without a fitting source becomes an expression, and an expression is
// tried as a lookup before it is compiled. The first failure removes the variables created so far
// and ends the binding.
bool sum_fits(int16_t t) { return t == T_INTEGER || t == T_REAL || t == T_CURRENCY || t == T_DOUBLE; }
bool average_fits(int16_t t) { return sum_fits(t) || t == T_DATE || t == T_TIME; }

// The type of what a sum or average adds up, or 0 when it names nothing.
int16_t source_of(Engine& e, ReportVariable& v, const std::vector<ReportColumn>& columns) {
  // A column hides a variable of the same name. For a variable the index stays negative, which is
  // how the two are told apart later.
  v.source_column = report_column_index(columns, v.source);
  if (v.source_column >= 0) return columns[size_t(v.source_column)].type;
  const ValueRef var = var_find(e, v.source);
  return var ? value_type(var) : int16_t(0);
}

bool compile(Engine& e, ReportVariable& v) {
  std::array<uint8_t, kWorkAreaSize> work{};
  CompileInfo info;
  if (!expr_compile_value(e, v.definition, work.data(), work.size(), &info)) return false;
  v.code.assign(work.begin(), work.begin() + std::min(info.size, work.size()));
  return true;
}

// The type of an expression's value on the probe row; 0 when it gives none.
int16_t probe_type(Engine& e, const ReportVariable& v, RowSource& probe) {
  const TempMark mark = temp_mark(e);
  RowScope scope(e, &probe);
  // The expected type at the current depth is opened to any type for this one call and put back,
  // so the surrounding run keeps its own expectation.
  uint8_t& expect = e.vm.expect_type[size_t(e.vm.depth)];
  const uint8_t saved = expect;
  expect = kAnyType;
  const InvokeResult r = call_code(e, expr_code(v.code.data()));
  expect = saved;
  // Read before temp_reset, which may give up the storage the value lies in.
  const int16_t t = r.kind == ResultKind::Value && r.value ? value_type(r.value) : int16_t(0);
  temp_reset(e, mark);
  return is_data_type(t) ? t : int16_t(0);
}

int bind_variable(Engine& e, ReportDef& def, ReportVariable& v, const std::vector<ReportColumn>& columns,
                  RowSource& probe) {
  // 0 stays 0 and means the type is still to be found; a written type that is no data type counts
  // as TEXT.
  const int16_t declared = v.type == 0 ? int16_t(0) : is_data_type(v.type) ? v.type : int16_t(T_TEXT);
  if (v.kind == VariableKind::Sum || v.kind == VariableKind::Average) {
    v.source_type = source_of(e, v, columns);
    const bool fits = v.kind == VariableKind::Sum ? sum_fits(v.source_type) : average_fits(v.source_type);
    // The change stays in the definition, so from here on the variable is an expression, worked
    // out from its whole definition text.
    if (!fits) v.kind = VariableKind::Expression;
  }
  switch (v.kind) {
    case VariableKind::Sum: case VariableKind::Average:
      v.value_type = declared ? declared : v.source_type;
      break;
    case VariableKind::Page: v.value_type = declared ? declared : int16_t(T_INTEGER); break;
    case VariableKind::Control: v.value_type = T_TEXT; break;
    case VariableKind::Expression: {
      if (!def.lookups) def.lookups = std::make_shared<LookupSet>();
      int lookup = def.lookups->add(e, v.definition, kLookupValue);
      // An index from 0 up is an accepted lookup, -1 a refused one, -2 a text not of the form
      // asked for. After -2 the row form is tried, and a second -2 leads on to the compiler.
      if (lookup == -2) {
        lookup = def.lookups->add(e, v.definition, kLookupRow);
        v.row_lookup = lookup >= 0;
      }
      if (lookup == -1) return e.vm.pending_error != 0 ? e.vm.pending_error : kMsgExpressionNotCompiled;
      if (lookup >= 0) {
        v.lookup = lookup;
        v.value_type = declared                                 ? declared
                       : v.row_lookup ? int16_t(T_INTEGER) : def.lookups->at(size_t(lookup)).result_type;
        break;
      }
      if (!compile(e, v)) return kMsgExpressionNotCompiled;
      v.value_type = declared;
      // The expression is run on the probe row only when no type was written.
      if (declared == 0 && (v.value_type = probe_type(e, v, probe)) == 0) return kMsgExpressionNotCompiled;
      break;
    }
  }
  // A variable that already exists is left as it is and not marked created, so
  // remove_report_variables will not clear it.
  if (!var_find(e, v.name)) {
    var_declare(e, v.name, v.value_type);
    v.created = var_find(e, v.name) != nullptr;
  }
  return 0;
}

// Item types, and the decimals of REAL and DOUBLE items: the last "." in the item's area on
// its band line is blanked there, the positions after it are the decimals.
void settle_items(ReportDef& def, const std::vector<ReportColumn>& columns) {
  for (LayoutItem& it : def.items) {
    it.type = it.source == ItemSource::Column ? columns[size_t(it.index)].type
                                              : def.variables[size_t(it.index)].value_type;
    if (it.type != T_REAL && it.type != T_DOUBLE) continue;
    std::string& text = def.bands[size_t(it.line - 1)].text;
    const int64_t from = std::max<int64_t>(int64_t(it.column) - 1, 0);
    const int64_t to = std::min<int64_t>(int64_t(it.column) - 1 + it.width, int64_t(text.size()));
    // The search runs from the right, so the last point counts. Column 5 and width 8 cover indexes
    // 4 to 11; a point at index 9 gives 4 + 8 - 10 = 2 decimals. The area's full width counts even
    // where the band text ends earlier.
    for (int64_t p = to - 1; p >= from; --p)
      if (text[size_t(p)] == '.') {
        text[size_t(p)] = ' ';
        it.decimals = int(int64_t(it.column) - 1 + it.width - (p + 1));
        break;
      }
  }
}

}  // namespace

int bind_report(Engine& e, ReportDef& def, const std::vector<ReportColumn>& columns, RowSource& probe) {
  for (ReportVariable& v : def.variables)
    if (const int m = bind_variable(e, def, v, columns, probe)) {
      remove_report_variables(e, def);
      return m;
    }
  // Needs every variable's value_type, so it follows the loop; a failed binding leaves the band
  // lines unchanged.
  settle_items(def, columns);
  return 0;
}

void remove_report_variables(Engine& e, ReportDef& def) {
  for (ReportVariable& v : def.variables)
    if (v.created) {
      var_clear(e, v.name);
      v.created = false;
    }
}

}  // namespace zent
