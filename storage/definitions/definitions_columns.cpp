// Column statements (the pending list) and table statements of the definition block.
#include <cstring>

#include "console/message_display.h"
#include "core/errors.h"
#include "core/message_numbers.h"
#include "engine/engine.h"
#include "messages/messages.h"
#include "storage/catalog/catalog.h"
#include "storage/catalog/catalog_records.h"
#include "storage/definitions/definitions.h"
#include "storage/definitions/definitions_hooks.h"
#include "storage/definitions/definitions_internal.h"

namespace zent {

namespace {

constexpr int kText = 3;
// Also the highest type number that define_column accepts.
constexpr int kNote = 8;
constexpr int kDefaultTextLength = 8;

constexpr int kTextAreaFull = -13;

int fail(Engine& e, int error) {
  set_error(e, error);
  return -1;
}

int fail_with_name(Engine& e, int error, std::string_view name) {
  set_message_arg(e, definition_name_text(name), 1);
  return fail(e, error);
}

std::string_view pending_name(const PendingColumn& p) { return {p.name.data(), 8}; }

// The pointer leads into the pending vector, so it must not be used after an entry is added.
PendingColumn* find_pending(DefinitionBlock& d, std::string_view name) {
  for (PendingColumn& p : d.pending)
    if (catalog_name_equal(pending_name(p), name)) return &p;
  return nullptr;
}

// The 0-based directory index of the first column called `name` of table t, or -1. Names
// are compared as names only ("#n" is no column reference here).
int column_of_table(const Storage& s, int t, std::string_view name) {
  const uint8_t* td = table_def(s, t);
  // The table definition stores its first column 1-based while the directory is 0-based: a first
  // column of 5 with a count of 3 covers indexes 4 to 6.
  const int first = td_first_column(td) - 1;
  for (int i = 0; i < td_column_count(td); ++i)
    if (catalog_name_equal(std::string_view(reinterpret_cast<const char*>(column_def(s, first + i) + kCdName), 8),
                           name))
      return first + i;
  return -1;
}

// The column of that name in the first table (catalog order) that has one, or -1.
int existing_column(const Storage& s, std::string_view name) {
  for (int t = 0; t < table_count(s); ++t) {
    const int c = column_of_table(s, t, name);
    if (c >= 0) return c;
  }
  return -1;
}

// The length a declared column gets: 0 with the error of a refused length.
int declared_length(Engine& e, const ColumnStatement& c) {
  // A length on a column that is not TEXT is refused even when it is 1, the value such columns get
  // anyway. Returning 0 can signal the error because no accepted length is 0.
  if (c.type != kText) {
    if (c.length) {
      set_error(e, kMsgLengthNotAllowed);
      return 0;
    }
    return 1;
  }
  // A missing, zero or negative length is not an error: each gives the default of 8.
  const int32_t length = c.length.value_or(0);
  if (length <= 0) return kDefaultTextLength;
  if (length > kMaxTextLength) {
    set_error(e, kMsgBadLength);
    return 0;
  }
  return int(length);
}

// A listed column's definition from the pending list or the catalog; false with an
// error set.
bool column_spec_for(Engine& e, std::string_view name, ColumnSpec& spec) {
  // A pending declaration is looked up before the catalog, so it wins when both have the name.
  DefinitionBlock& d = e.definitions;
  const Storage& s = e.storage;
  if (const PendingColumn* p = find_pending(d, name)) {
    spec.name = definition_name_text(pending_name(*p));
    spec.type = p->type;
    spec.length = p->length;
    spec.key = p->key;
    if (p->expression >= 0) {
      // The text is read up to its zero byte, which is why define_column cuts expressions at the
      // first zero byte and adds one at the end.
      spec.expression = std::string(d.text.data() + p->expression);
      return definition_computed_column(e, spec, -1);
    }
    return true;
  }
  const int c = existing_column(s, name);
  if (c < 0) {
    fail_with_name(e, kMsgColumnNotInTable, name);
    return false;
  }
  const uint8_t* cd = column_def(s, c);
  spec.name = catalog_name_text(cd + kCdName);
  spec.type = cd_data_type(cd);
  spec.length = cd_length(cd);
  spec.key = cd_key(cd) > 0;
  // An existing computed column has a negative type, and its expression text must be fetched
  // before the new table can copy it.
  if (cd_type(cd) < 0) return definition_computed_column(e, spec, c);
  return true;
}

}  // namespace

// Returns 0 once the column is in the pending list, or -1 with nothing changed there. The catalog
// is not touched; define_table later picks the entry up by name.
int define_column(Engine& e, const ColumnStatement& c) {
  if (!definition_statement_allowed(e)) return -1;
  DefinitionBlock& d = e.definitions;
  if (c.type < 0 || c.type > kNote) {
    show_error_text(e, "Invalid column type " + std::to_string(c.type));
    return -1;
  }
  // Measures the whole operand, including anything after a zero byte that is cut off further down.
  if (c.expression && c.expression->size() > kExpressionTextMax) return fail(e, kMsgExpressionTooLong);
  const std::string name = definition_name_text(c.name);
  // The zero byte is looked for in the operand as given, not in the normalised name.
  if (c.name_too_long || name.empty() || c.name.find('\0') != std::string::npos) return fail(e, kMsgBadColumnName);
  if (existing_column(e.storage, name) >= 0) return fail(e, kMsgColumnExists);
  // Type 0 is allowed only with an expression, which can supply the type later.
  if (c.type == 0 && !c.expression) {
    show_error_text(e, "Column " + name + " needs a type");
    return -1;
  }
  if (c.type == kNote && c.key) return fail(e, kMsgNoteColumnKey);

  // The whole entry is checked before anything is written, so that a refused
  // redeclaration leaves the entry it would have replaced.
  PendingColumn* existing = find_pending(d, name);
  // Replacing an entry does not lengthen the list, so a full list still accepts redeclarations.
  if (!existing && d.pending.size() >= size_t(kPendingColumnsMax)) return fail(e, kMsgTooManyColumns);
  const std::string text = c.expression ? c.expression->substr(0, c.expression->find('\0')) : std::string();
  // The 1 keeps room for the ending zero byte: with 7990 bytes used, a text of 9 fits exactly and
  // one of 10 is refused.
  if (c.expression && d.text.size() + text.size() > kDefinitionTextArea - 1) return fail(e, kTextAreaFull);
  const int length = declared_length(e, c);
  if (length == 0) return -1;

  PendingColumn entry;
  uint8_t field[8];
  catalog_name_field(name, field);
  std::memcpy(entry.name.data(), field, 8);
  entry.type = c.type;
  entry.length = length;
  entry.key = c.key;
  if (c.expression) {
    // New text always goes at the end. A redeclaration leaves the old text in place, so each one
    // with an expression uses up more of the area.
    entry.expression = int(d.text.size());
    d.text.insert(d.text.end(), text.begin(), text.end());
    d.text.push_back('\0');
    d.has_expression = true;
  }
  // The pointer found earlier is still good, as nothing has been added to the pending list since.
  if (existing) {
    *existing = entry;
    show_note(e, "Column " + name + " is redefined");
  } else {
    d.pending.push_back(entry);
  }
  return 0;
}

// Resolves the whole column list into specs before calling create_table, so an unknown or repeated
// name fails before table creation begins. Returns the new table's index or -1.
int define_table(Engine& e, std::string_view table, const std::vector<std::string>& columns) {
  if (!definition_statement_allowed(e)) return -1;
  const std::string name = definition_name_text(table);
  if (name.empty()) {
    show_error_text(e, "A table name must have 1 to 8 characters");
    return -1;
  }
  if (columns.empty()) {
    show_error_text(e, "Table " + name + " needs at least one column");
    return -1;
  }
  // Each listed column takes a directory entry of its own, even when it copies an existing column,
  // so the full list counts against the limit.
  if (column_count(e.storage) + columns.size() > size_t(kMaxColumns)) return fail(e, kMsgTooManyColumns);

  std::vector<ColumnSpec> specs;
  specs.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    // Compares with the earlier names in the list; the error names the repeated column.
    for (size_t j = 0; j < i; ++j)
      if (catalog_name_equal(columns[j], columns[i])) return fail_with_name(e, kMsgNameInUse, columns[i]);
    ColumnSpec spec;
    if (!column_spec_for(e, columns[i], spec)) return -1;
    specs.push_back(std::move(spec));
  }
  const int t = create_table(e, name, specs, false);
  // The same error number serves a repeated column above and a table name already taken here, so
  // the argument tells which name is meant.
  if (t < 0 && e.vm.pending_error == kMsgNameInUse) set_message_arg(e, name, 1);
  return t;
}

int define_rule(Engine& e, std::string_view message, const std::vector<RuleEntry>& conditions) {
  // Rules obey the same block conditions as columns and tables; the rule itself is checked and
  // stored by rule_define.
  if (!definition_statement_allowed(e)) return -1;
  return rule_define(e, message, conditions);
}

}  // namespace zent
