// Decoding of the catalog commands: 60h, 61h, ABh, ACh, F5h, BEh and the definition
// statements of 6Bh.
#include "commands_fixture.h"
#include "values/constants.h"

namespace zent::testing {
namespace {

using CatalogCommands = CommandsTest;

// The second byte tells whether a password entry was pushed: 1 pops one entry, 0 takes nothing and
// leaves the optional empty.
TEST_F(CatalogCommands, UserPassword) {
  text("secret_word");
  run(Code{0x60, 1});
  const UserOperands& o = last<UserOperands>();
  ASSERT_TRUE(o.password.has_value());
  // Eleven characters go in and the first eight come out, with the cut flag recording that the
  // rest was lost.
  EXPECT_EQ(o.password->text, "secret_w");
  EXPECT_TRUE(o.password->cut);  // the operation refuses it (too long)
  run(Code{0x60, 0});
  EXPECT_FALSE(last<UserOperands>().password.has_value());
  EXPECT_TRUE(stack_balanced());
}

// Each case pushes its entries in order and runs 61h with its own b. The low four bits give the
// type, bit 4 adds a length entry just below the column, and bits 5 and 6 together bring both a
// new name and an expression. With bit 5 alone the single middle entry is told apart by its form:
// NEWNAME is a name, (A*2) in parentheses is an expression.
TEST_F(CatalogCommands, RedefineLayouts) {
  struct Case {
    uint8_t b;
    std::vector<std::string> pushed;  // in push order; the column is last
    std::string new_name, expression;
    int32_t length;  // -1: none
  } cases[] = {
      {0x03, {"T", "(A+B)", "COL"}, "", "(A+B)", -1},
      {0x23, {"T", "NEWNAME", "COL"}, "NEWNAME", "", -1},
      {0x23, {"T", "(A*2)", "COL"}, "", "(A*2)", -1},
      {0x63, {"T", "NEWNAME", "A+1", "COL"}, "NEWNAME", "A+1", -1},
      {0x73, {"T", "NEWNAME", "A+1", "30", "COL"}, "NEWNAME", "A+1", 30},
      {0x13, {"T", "(Q)", "12", "COL"}, "", "(Q)", 12},
  };
  for (const Case& c : cases) {
    // The length is pushed as text like the other entries, so "30" has to come back as the number
    // 30.
    for (const std::string& s : c.pushed) text(s);
    run(Code{0x61, c.b});
    const RedefineOperands& o = last<RedefineOperands>();
    EXPECT_EQ(o.table.text, "T");
    EXPECT_EQ(o.column.text, "COL");
    EXPECT_EQ(o.type, 3);
    // The cast to int makes a failure message show b as a hex number; a uint8_t would be streamed
    // as a character.
    EXPECT_EQ(o.new_name ? o.new_name->text : "", c.new_name) << std::hex << int(c.b);
    EXPECT_EQ(o.expression ? text_of(o.expression->value) : "", c.expression) << std::hex << int(c.b);
    EXPECT_EQ(o.length ? *o.length : -1, c.length) << std::hex << int(c.b);
    EXPECT_TRUE(stack_balanced()) << std::hex << int(c.b);
  }
}

// The second byte selects the kind, and the kind decides what is popped: a name and a table for a
// column, one name for a form or a view, a number for a rule.
TEST_F(CatalogCommands, RemoveForms) {
  texts({"CITY", "CUSTOMERS"});
  run(Code{0xAC, 0});
  EXPECT_EQ(last<RemoveOperands>().kind, RemoveKind::Column);
  EXPECT_EQ(last<RemoveOperands>().name.text, "CITY");
  EXPECT_EQ(last<RemoveOperands>().table.text, "CUSTOMER");

  text("Invoice_Form");  // forms and reports keep their whole names
  run(Code{0xAC, 1});
  EXPECT_EQ(last<RemoveOperands>().kind, RemoveKind::Form);
  EXPECT_EQ(last<RemoveOperands>().name.text, "Invoice_Form");

  integer(4);
  run(Code{0xAC, 3});
  EXPECT_EQ(last<RemoveOperands>().kind, RemoveKind::Rule);
  EXPECT_EQ(last<RemoveOperands>().rule, 4);

  text("myview");
  run(Code{0xAC, 5});
  EXPECT_EQ(last<RemoveOperands>().kind, RemoveKind::View);
  EXPECT_TRUE(stack_balanced());
  // Kind 6 is a fatal error, not a skipped command; the stack balance is asserted before it, not
  // after.
  expect_fatal(0, [&] { run(Code{0xAC, 6}); });
}

TEST_F(CatalogCommands, PackReloadAndRename) {
  text("c:\\data\\shop");
  run(Code{0xF5, 1});
  // A database path is converted to upper case but not cut to eight characters: all twelve are
  // still there.
  EXPECT_EQ(last<PackOperands>().database->text, "C:\\DATA\\SHOP");
  run(Code{0xF5, 0});
  EXPECT_FALSE(last<PackOperands>().database.has_value());
  text("newdb");
  run(Code{0xAB});
  EXPECT_EQ(last<ReloadOperands>().database.text, "NEWDB");

  texts({"ORDERS", "OLDCOL", "NEWCOL"});
  run(Code{0xBE, 2});
  const RenameOperands& r = last<RenameOperands>();
  EXPECT_EQ(r.form, 2);
  EXPECT_EQ(r.table->text, "ORDERS");
  EXPECT_EQ(r.old_name->text, "OLDCOL");
  EXPECT_EQ(r.new_name.text, "NEWCOL");

  text("newpassword");
  // Form 8 pops a single entry, the new password, so the old name stays empty; the eight-character
  // cut applies here.
  run(Code{0xBE, 8});
  EXPECT_FALSE(last<RenameOperands>().old_name.has_value());
  EXPECT_EQ(last<RenameOperands>().new_name.text, "newpassw");
  EXPECT_TRUE(last<RenameOperands>().new_name.cut);

  texts({"Old_Report_1", "New_Report_1"});
  // Form 4 pops two names and no table, and keeps their case and full twelve characters.
  run(Code{0xBE, 4});
  EXPECT_EQ(last<RenameOperands>().old_name->text, "Old_Report_1");
  EXPECT_FALSE(last<RenameOperands>().table.has_value());
  EXPECT_TRUE(stack_balanced());
}

// The top four bits of the word select the statement, so 0x1000 is statement 1 and 0x8000
// statement 8. In statement 0 the lowest bit tells whether a database name was pushed.
TEST_F(CatalogCommands, DefinitionStatements) {
  text("shop");
  run(Code{0x6B}.w(0x0001));
  EXPECT_EQ(last<DefineBeginOperands>().database->text, "SHOP");
  run(Code{0x6B}.w(0x0000));
  EXPECT_FALSE(last<DefineBeginOperands>().database.has_value());

  text("owner");
  run(Code{0x6B}.w(0x1000));
  EXPECT_EQ(last<DefineOwnerPasswordOperands>().password.text, "owner");

  // Statement 3: name, expression and a length; type (W / 256) AND 0Fh, key W AND 0Fh.
  texts({"TOTAL", "PRICE*QTY", "20"});
  // 0x3311 splits into statement 3, type 3, bit 4 for the pushed length, and key 1.
  run(Code{0x6B}.w(0x3311));
  const DefineColumnOperands& c = last<DefineColumnOperands>();
  EXPECT_EQ(c.column.text, "TOTAL");
  // The fallback differs from the expected text, so a missing expression fails the comparison
  // instead of an empty optional being read.
  EXPECT_EQ(c.expression.value_or("-"), "PRICE*QTY");
  EXPECT_EQ(c.length.value_or(-1), 20);
  EXPECT_EQ(c.type, 3);
  EXPECT_EQ(c.key, 1);
  // Statement 2 without a length: a name alone.
  text("column_name_x");
  run(Code{0x6B}.w(0x2100));
  EXPECT_TRUE(last<DefineColumnOperands>().column.cut);
  EXPECT_FALSE(last<DefineColumnOperands>().length.has_value());
  EXPECT_FALSE(last<DefineColumnOperands>().expression.has_value());

  texts({"ORDERS", "A"});
  // The count in 0x4002 is of stack entries, not of names: "A" is one entry and this list the
  // other, and the list expands in place to B and C.
  list("B C", 0);
  run(Code{0x6B}.w(0x4002));
  std::vector<std::string> cols;
  for (const Name& n : last<DefineTableOperands>().columns) cols.push_back(n.text);
  EXPECT_EQ(last<DefineTableOperands>().table.text, "ORDERS");
  EXPECT_EQ(cols, (std::vector<std::string>{"A", "B", "C"}));

  // Nine characters are one more than a password holds, the shortest text that sets the cut flag.
  texts({"ORDERS", "password9"});
  run(Code{0x6B}.w(0x7000));
  EXPECT_TRUE(last<DefineTablePasswordOperands>().modify);
  EXPECT_EQ(last<DefineTablePasswordOperands>().table.text, "ORDERS");
  EXPECT_TRUE(last<DefineTablePasswordOperands>().password.cut);

  run(Code{0x6B}.w(0x8000));
  EXPECT_TRUE(std::holds_alternative<DefineEndOperands>(seen.back()));
  EXPECT_TRUE(stack_balanced());
  expect_fatal(0, [&] { run(Code{0x6B}.w(0x9000)); });
}

// Each condition is pushed as connector, column, table, boolean, second column, second table and
// value. The message lies below them, so it can be reached only after every condition has been
// popped.
TEST_F(CatalogCommands, RuleConditionsOfSevenEntries) {
  text("Amount must be positive, and this message runs past forty characters");
  integer(0);
  texts({"AMOUNT", "ORDERS"});
  integer(4);
  push(e, null_of(e, T_TEXT));
  push(e, null_of(e, T_TEXT));
  text("0");
  integer(1);
  texts({"QTY", "ORDERS"});
  integer(2);
  texts({"AMOUNT", "ORDERS", ""});
  // Statement 5 with two conditions pops 2 * 7 + 1 = 15 entries, and the conditions come out in
  // the order they were pushed.
  run(Code{0x6B}.w(0x5002));
  const DefineRuleOperands& r = last<DefineRuleOperands>();
  EXPECT_EQ(r.message, "Amount must be positive, and this messag");
  ASSERT_EQ(r.conditions.size(), 2u);
  EXPECT_EQ(r.conditions[0].connector, 0);
  EXPECT_EQ(r.conditions[0].column1.text, "AMOUNT");
  EXPECT_EQ(r.conditions[0].boolean, 4);
  EXPECT_EQ(r.conditions[0].column2.text, "");  // a null entry is empty
  EXPECT_EQ(r.conditions[0].table2.text, "");
  EXPECT_EQ(r.conditions[0].value, "0");
  EXPECT_EQ(r.conditions[1].connector, 1);
  EXPECT_EQ(r.conditions[1].column2.text, "AMOUNT");
  EXPECT_TRUE(stack_balanced());
}

}  // namespace
}  // namespace zent::testing
