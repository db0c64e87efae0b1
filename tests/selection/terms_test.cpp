// The walks over a condition's first sequence: the terms every selected row satisfies, for
// a key and (second form) for a view.
#include "selection/cond_run.h"
#include "tests/selection/select_fixture.h"

namespace zent::storage_test {
namespace {

class ConditionTerms : public SelectTest {
 protected:
  // Compiles the text as a WHERE condition into the caller's area and reads it back from there.
  // The bytes stay with the caller, so they outlive this call.
  CondView view_of(const std::string& text, std::vector<uint8_t>& area) {
    area.assign(kWorkAreaSize, 0);
    CompileInfo info;
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; after a failure the code runs on.
    EXPECT_TRUE(expr_compile(e(), kModeWhere, text, area.data(), area.size(), &info)) << text;
    CondView v;
    EXPECT_TRUE(cond_read(area.data(), info.size, v)) << text;
    return v;
  }
  // Joins the terms as "column:instruction " in recorded order; an empty result means the walk
  // succeeded but found no term.
  std::string key_terms(const std::string& text) {
    std::vector<uint8_t> area;
    const CondView v = view_of(text, area);
    std::vector<KeyTerm> terms;
    EXPECT_TRUE(cond_key_terms(v, terms)) << text;
    std::string out;
    for (const KeyTerm& t : terms) out += t.column + ":" + std::to_string(t.op) + " ";
    return out;
  }
};

TEST_F(ConditionTerms, KeyTermsAreTheOnesEverySelectedRowSatisfies) {
  struct Case {
    const char* cond;
    const char* terms;  // column:instruction, as recorded (the last term of the text first)
  };
  // Conditions group left to right: "A = 1 OR B = 2 AND C = 3" is (A or B) and C, so only C holds
  // for every selected row. Comparisons such as > and IN, and computed left sides, give no key
  // term but do not hide the ones beside them.
  const Case cases[] = {
      {"A = 1", "A:114 "},
      {"A = 1 AND B IS NULL AND C BETWEEN 1 AND 2", "C:238 B:113 A:114 "},
      {"A = 1 OR B = 2", ""},
      {"A = 1 OR B = 2 AND C = 3", "C:114 "},
      {"NOT A = 1", ""},
      {"NOT A = 1 AND B = 2", "B:114 "},
      {"A > 1 AND B = 2", "B:114 "},
      {"A EQA B", "A:121 "},
      {"(A = 1 AND B = 2) AND C = 3", "C:114 B:114 A:114 "},
      {"(A = 1 OR B = 2) AND C = 3", "C:114 "},
      {"A IN (1, 2) AND B = 2", "B:114 "},
      {"(A + 1) = 2 AND B = 2", "B:114 "},
      {"A = 1 AND COUNT > 2", "A:114 "},
  };
  for (const Case& c : cases) EXPECT_EQ(key_terms(c.cond), c.terms) << c.cond;
  // Twenty terms at most are recorded.
  std::string many = "A = 1";
  for (int i = 0; i < 19; ++i) many += " AND A = 1";
  // The first term and the 19 added make 20, each giving the six characters of "A:114 ", so 120 in
  // all.
  EXPECT_EQ(key_terms(many).size(), std::string("A:114 ").size() * 20);
}

TEST_F(ConditionTerms, TheViewWalkRecordsEveryTermWithTheColumnsItReads) {
  std::vector<uint8_t> area;
  const CondView v = view_of("NAME CONTAINS ab AND (N + ID) > 3 AND X EXISTS", area);
  std::vector<ViewTerm> terms;
  ASSERT_TRUE(cond_view_terms(v, terms));
  ASSERT_EQ(terms.size(), 3u);
  EXPECT_EQ(terms[0].column, "X");
  EXPECT_EQ(terms[0].op, 0x70);
  // The left side is an expression, not a plain column, so the column is empty and names lists
  // what it reads.
  EXPECT_EQ(terms[1].column, "");
  EXPECT_EQ(terms[1].op, 0x75);
  EXPECT_EQ(terms[1].names, (std::vector<std::string>{"N", "ID"}));
  EXPECT_EQ(terms[2].column, "NAME");
  EXPECT_EQ(terms[2].op, 0x78);
  EXPECT_GT(terms[2].right.end, terms[2].right.begin);
}

TEST_F(ConditionTerms, TheViewWalkSaysWhichTermsMayBeTestedAlone) {
  struct Case {
    const char* cond;
    const char* terms;  // instruction[names], "!" when not to be tested alone; last term first
  };
  // A bracketed AND is split into its terms, while a bracketed OR stays one term, 90, naming both
  // columns. In the last case eleven columns are read but ten are listed, and the term may not be
  // tested alone.
  const Case cases[] = {
      {"(A = 1 AND B = 2) AND C = 3", "114[C] 114[B] 114[A] "},
      {"(A = 1 OR B = 2) AND C = 3", "114[C] 90[B A] "},
      {"((A = 1 OR B = 2) AND D = 4) AND C = 3", "114[C] 114[D] 90[B A] "},
      {"A IN (1, 2) AND B = 2", "114[B] !241[A] "},
      {"A = .V AND B = 1", "114[B] 114[A] "},
      {"&X = 1 AND B = 1", "114[B] !114[] "},
      {"(A + B + C + D + E + F + G + H + I + J + K) > 1", "!117[A B C D E F G H I J] "},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> area;
    const CondView v = view_of(c.cond, area);
    std::vector<ViewTerm> terms;
    EXPECT_TRUE(cond_view_terms(v, terms)) << c.cond;
    std::string out;
    for (const ViewTerm& t : terms) {
      out += (t.alone ? "" : "!") + std::to_string(t.op) + "[";
      for (size_t i = 0; i < t.names.size(); ++i) out += (i ? " " : "") + t.names[i];
      out += "] ";
    }
    EXPECT_EQ(out, c.terms) << c.cond;
  }
}

}  // namespace
}  // namespace zent::storage_test
