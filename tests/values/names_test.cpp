// Variable names, hash chains, system names, parameters and the error variable.
#include "values/calendar.h"
#include "values_fixture.h"

namespace zent::testing {
namespace {

// Follows variables from name to value: folding and cutting of names, the hash chains, the "#"
// names worked out at each reference, the "%" names that depend on the parameter level, and the
// one name that can be bound to last_error. The tests go through the public calls and look into
// the buckets and entries only where the shape of a chain matters. Several run as one long
// sequence, in which each step needs the state left by the one before.
class NamesTest : public ValuesTest {
 protected:
  int32_t int_of(std::string_view name) {
    ValueRef v = var_find(e, name);
    EXPECT_NE(v, nullptr) << name;
    // The failed expectation does not stop the test, so -1 is returned instead of reading through
    // a null value.
    return v ? rd32s(v) : -1;
  }
};

TEST_F(NamesTest, CaseAndEightSignificantCharacters) {
  // Names are cut to eight characters and compared without case, so LongName1, longname2 and
  // longnameX are all LONGNAME. With seven characters, LONGNAM is a different name.
  ASSERT_TRUE(var_set_integer(e, "LongName1", 1));
  EXPECT_EQ(int_of("LONGNAME"), 1);
  EXPECT_EQ(int_of("longname2"), 1) << "agrees in the first 8 characters";
  ASSERT_TRUE(var_set_integer(e, "longnameX", 2));
  EXPECT_EQ(int_of("LONGNAME1"), 2) << "one variable";
  EXPECT_EQ(var_find(e, "LONGNAM"), nullptr);
  EXPECT_EQ(list_variables(e).size(), 1u);
  // Bytes above 0x7F are negative where char is signed; the bucket must still lie inside the
  // table.
  EXPECT_EQ(var_find(e, "\xFF\xFF\xFF\x7F"), nullptr);
  EXPECT_EQ(var_find(e, ""), nullptr);
}

TEST_F(NamesTest, NamesSharingABucket) {
  // "AB", "BA" and "C@" all sum to 131: bucket 3.
  ASSERT_TRUE(var_set_integer(e, "AB", 1));
  // The sum is taken over the folded name: 'B' + 'A' is 66 + 65 = 131, while the lower-case
  // letters would give 195.
  ASSERT_TRUE(var_set_integer(e, "ba", 2));
  ASSERT_TRUE(var_set_integer(e, "C@", 3));
  int chain = 0;
  // A negative index ends the chain.
  for (int16_t i = e.values.buckets[3]; i >= 0; i = e.values.entries[size_t(i)].next) ++chain;
  EXPECT_EQ(chain, 3);
  EXPECT_EQ(int_of("ab"), 1);
  EXPECT_EQ(int_of("BA"), 2);
  EXPECT_EQ(int_of("c@"), 3);
  // Removing the middle entry has to link AB to C@, or C@ would be lost with it.
  var_clear(e, "BA");  // the middle of the chain
  EXPECT_EQ(var_find(e, "BA"), nullptr);
  EXPECT_EQ(int_of("AB"), 1);
  EXPECT_EQ(int_of("C@"), 3);
  // Removing the head has to move the bucket itself on to C@.
  var_clear(e, "AB");  // the head
  EXPECT_EQ(int_of("C@"), 3);
  ASSERT_TRUE(var_set_integer(e, "BA", 4));
  EXPECT_EQ(int_of("BA"), 4);
  // If BA had been put in front, the head would still have a successor, but the lookups above show
  // that both names stay reachable.
  EXPECT_GE(e.values.entries[size_t(e.values.buckets[3])].next, 0) << "appended behind C@";
}

TEST_F(NamesTest, SystemNames) {
  e.values.clock = [] { return LocalTime{1988, 7, 4, 13, 5, 9}; };
  const ValueRef d = var_find(e, "#date");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(value_type(d), T_DATE);
  EXPECT_EQ(rd32s(d), day_number(1988, 7, 4));
  EXPECT_EQ(value_type(var_find(e, "#Time")), T_TIME);
  EXPECT_EQ(rd32s(var_find(e, "#TIME")), 13 * 3600 + 5 * 60 + 9);
  EXPECT_EQ(value_type(var_find(e, "#pi")), T_DOUBLE);
  EXPECT_EQ(int_of("#QxCode"), 1);
  // A system name has to match as a whole; "#PIE" is not taken for "#pi".
  EXPECT_EQ(var_find(e, "#PIE"), nullptr);
  // #ARGC is an ordinary variable.
  ASSERT_TRUE(var_set_integer(e, "#ARGC", 2));
  EXPECT_EQ(int_of("#argc"), 2);
  e.values.clock = nullptr;
  EXPECT_FALSE(is_null(var_find(e, "#DATE"))) << "the C library's clock";
}

TEST_F(NamesTest, PercentAndOneDigitNamesTheParameterOfTheLevel) {
  // The name is the parameter number, a dash and the level. At level 0, "%1" therefore finds
  // "%1-0".
  ASSERT_TRUE(var_set_text(e, "%1-0", "first"));
  ASSERT_TRUE(var_set_text(e, "%12-0", "twelfth"));
  EXPECT_EQ(text_of("%1"), "first");
  EXPECT_EQ(var_find(e, "%12"), nullptr) << "two digits are an ordinary name";
  ASSERT_TRUE(var_set_text(e, "%12", "literal"));
  EXPECT_EQ(text_of("%12"), "literal");
  EXPECT_EQ(text_of("%12-0"), "twelfth");
  // Assigning to "%1" changes the parameter of the level.
  ASSERT_TRUE(var_set_text(e, "%1", "changed"));
  EXPECT_EQ(text_of("%1-0"), "changed");
  // The same short name now means "%1-2", which does not exist until the next assignment.
  e.vm.param_level = 2;
  EXPECT_EQ(var_find(e, "%1"), nullptr);
  ASSERT_TRUE(var_set_integer(e, "%1-2", 22));
  EXPECT_EQ(int_of("%1"), 22);
}

TEST_F(NamesTest, SetParameters) {
  ASSERT_TRUE(var_set_text(e, "%1-1", "old text"));
  const std::vector<ValueRef> items = {make_text(e, "a"), make_text(e, "b")};
  // A list is spread over several parameters, so three values fill %1 to %4.
  set_parameters(e, 1, {make_integer(e, 5), make_list(e, items), make_double(e, 2.5)});
  e.vm.param_level = 1;
  EXPECT_EQ(value_type(var_find(e, "%1")), T_INTEGER) << "the old variable was cleared, not converted";
  EXPECT_EQ(int_of("%1"), 5);
  EXPECT_EQ(text_of("%2"), "a");
  EXPECT_EQ(text_of("%3"), "b");
  EXPECT_DOUBLE_EQ(rdf64(var_find(e, "%4")), 2.5);

  std::vector<ValueRef> many;
  // The short form has room for one digit only, so the tenth and eleventh values are dropped.
  for (int i = 1; i <= 11; ++i) many.push_back(make_integer(e, i));
  set_parameters(e, 3, many);
  EXPECT_EQ(int_of("%9-3"), 9);
  EXPECT_EQ(var_find(e, "%10-3"), nullptr) << "only nine";

  // Values that live in the variables being replaced: swapping two parameters.
  ASSERT_TRUE(var_set_text(e, "%1-4", "one"));
  ASSERT_TRUE(var_set_text(e, "%2-4", "two"));
  // Both arguments point into the variables about to be replaced. Their contents have to be
  // secured before either is cleared, or one text would be lost or appear twice.
  set_parameters(e, 4, {var_find(e, "%2-4"), var_find(e, "%1-4")});
  EXPECT_EQ(text_of("%1-4"), "two");
  EXPECT_EQ(text_of("%2-4"), "one");
  EXPECT_EQ(heap_check(e), "");
}

TEST_F(NamesTest, ErrorVariable) {
  e.vm.last_error = 123;
  ASSERT_TRUE(bind_error_variable(e, "ErrVar"));
  EXPECT_EQ(value_type(var_find(e, "ERRVAR")), T_INTEGER);
  EXPECT_EQ(int_of("errvar"), 123);
  e.vm.last_error = 7;
  EXPECT_EQ(int_of("ERRVAR"), 7) << "read at each reference";
  EXPECT_FALSE(var_set_integer(e, "ERRVAR", 5)) << "assignment is ignored";
  var_declare(e, "ERRVAR", T_TEXT);
  EXPECT_EQ(int_of("ERRVAR"), 7);

  // A name whose variable is not an INTEGER: message 85, old binding stays.
  ASSERT_TRUE(var_set_text(e, "TXT", "text"));
  // Reset first, so that the 85 below can only come from this call.
  e.vm.pending_error = 0;
  EXPECT_FALSE(bind_error_variable(e, "TXT"));
  EXPECT_EQ(e.vm.pending_error, 85);
  EXPECT_EQ(text_of("TXT"), "text");
  EXPECT_EQ(int_of("ERRVAR"), 7);

  // Rebinding: the INTEGER of the new name goes, the old name becomes a variable.
  ASSERT_TRUE(var_set_integer(e, "CODE", 99));
  EXPECT_TRUE(bind_error_variable(e, "CODE"));
  e.vm.last_error = 200;
  EXPECT_EQ(int_of("CODE"), 200);
  EXPECT_EQ(int_of("ERRVAR"), 7) << "ordinary INTEGER holding last_error of the rebinding";
  EXPECT_TRUE(var_set_integer(e, "ERRVAR", 8));

  // Neither a system name nor the name already bound is accepted, and the present binding stays as
  // it is.
  EXPECT_FALSE(bind_error_variable(e, "#qxcode"));
  EXPECT_FALSE(bind_error_variable(e, "code"));
  EXPECT_EQ(int_of("CODE"), 200);

  // Unbinding leaves CODE with the current 200, so the later 300 does not reach it.
  unbind_error_variable(e);
  e.vm.last_error = 300;
  EXPECT_EQ(int_of("CODE"), 200) << "now an ordinary variable";
  EXPECT_TRUE(var_set_integer(e, "CODE", 1));

  ASSERT_TRUE(bind_error_variable(e, "E2"));
  var_clear(e, "E2");
  EXPECT_EQ(var_find(e, "E2"), nullptr) << "clearing the name removes the binding";
  // With nothing bound, unbinding must not bring the name back as a variable.
  unbind_error_variable(e);
  EXPECT_EQ(var_find(e, "E2"), nullptr);
}

TEST_F(NamesTest, ClearAllForgetsTheErrorVariable) {
  ASSERT_TRUE(bind_error_variable(e, "ERR"));
  ASSERT_TRUE(var_set_text(e, "%1-0", "arg"));
  var_clear_all(e);
  EXPECT_EQ(var_find(e, "ERR"), nullptr);
  EXPECT_EQ(var_find(e, "%1"), nullptr);
  // Assignment to a bound name is refused, so success here shows that the binding is gone.
  EXPECT_TRUE(var_set_integer(e, "ERR", 1));
}

}  // namespace
}  // namespace zent::testing
