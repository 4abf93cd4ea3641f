// Random filters over fields of every numeric, date and text type and random records with
// NULLs and range limits: the copy prepared with the SQL settings answers as its source tree
// (or both raise), and the source keeps its shape. Float constants are binary fractions, as
// a BCD field weighs a double exactly while folding reads a decimal literal as the decimal;
// field-free arithmetic stays small, as folding evaluates what a short cut may skip.
#include <gtest/gtest.h>

#include <exception>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/text/like_match.h"
#include "tests/engine/expr/fold/fold_harness.h"

namespace zeltim::test {
namespace {

const char* const NUMERIC_FIELDS[] = {"Small", "Qty", "Wrd", "Big", "Price", "Amount"};
// Several values lie just outside a field type: 40000 is past SmallInt, -1 and 65536 are past
// Word, 2147483648 is one past Integer, and 9007199254740993 is 2^53 + 1, which a double cannot
// hold.
const char* const INTEGER_TEXTS[] = {
    "0", "1", "-1", "2", "40000", "-40000", "65536", "2147483648", "9007199254740993"};
// 2.0 and 40000.0 are whole numbers and convert exactly into integer types, the fractions do not,
// and 1e20 is past even LargeInt.
const char* const FLOAT_TEXTS[] = {"2.5", "-0.5", "0.125", "2.0", "1e20", "40000.0", "0.25"};
const char* const NAME_CONSTANTS[] = {"'Smi*'", "'*'", "'Smith'", "''", "'a*b*'", "'x*'", "'**'"};
const char* const LIKE_PATTERNS[] = {"'Sm%'",
                                     "'%'",
                                     "'%%'",
                                     "'S_i%'",
                                     "'%mi%'",
                                     "''",
                                     "'Smith'",
                                     "'ab\\%%' ESCAPE '\\'",
                                     "'a\\\\%' ESCAPE '\\'",
                                     "'ab\\%' ESCAPE '\\'",
                                     "'x%%'"};
// Against the Date field Born, the midnight timestamp converts exactly and the 10:00 one does not,
// so both outcomes of constant folding are met.
const char* const DATE_CONSTANTS[] = {"'2020-01-05'", "CAST('2020-01-05 10:00' AS TIMESTAMP)",
                                      "CAST('2020-01-05 00:00' AS TIMESTAMP)",
                                      "CAST('2020-01-06' AS DATE)"};
const char* const COMPARISONS[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};

// Filter texts and record values draw from one random stream. An added or removed Pick, or a
// longer list, therefore changes every filter and record that follows, even though the seed is the
// same.
class TFilterText {
 public:
  explicit TFilterText(uint32_t Seed) : FRandom(Seed) {}

  // The distribution includes both ends, hence Count - 1. Count must be at least 1, and Pick(2)
  // serves as a coin toss.
  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }
  template <typename T, size_t N>
  const T& OneOf(const T (&Items)[N]) {
    return Items[Pick(int(N))];
  }

  // Recursion ends because each nested call passes a smaller Depth and, from 0 down, only the
  // first five cases can be drawn. Nearly every form is wrapped in parentheses, so operator
  // precedence cannot regroup the nested parts.
  std::string Condition(int Depth) {
    // The order of the cases matters: those below 5 must not call Condition, and a case added
    // there must raise both counts. The largest number drawn lands in default.
    switch (Depth <= 0 ? Pick(5) : Pick(12)) {
      case 0:
        return "(" + Number(Depth - 1) + OneOf(COMPARISONS) + Number(Depth - 1) + ")";
      case 1:
        // The leading std::string is needed because two character pointers cannot be added.
        return std::string("(Name") + OneOf(COMPARISONS) + OneOf(NAME_CONSTANTS) + ")";
      case 2:
        return std::string("(Name") + (Pick(2) ? " NOT" : "") + " LIKE " + OneOf(LIKE_PATTERNS) +
               ")";
      case 3:
        return std::string(Pick(2) ? "(Born" : "(Moment") + OneOf(COMPARISONS) +
               OneOf(DATE_CONSTANTS) + ")";
      case 4:
        // Bare conditions become = TRUE; Booleans and integers meet each other.
        return Pick(2) ? std::string(Pick(2) ? "Active" : "Qty")
                       : std::string("(Active = ") + OneOf(INTEGER_TEXTS) + ")";
      case 5:
      // Two labels share this branch, so AND and OR are drawn twice as often as any other single
      // form.
      case 6:
        return "(" + Condition(Depth - 1) + (Pick(2) ? " AND " : " OR ") + Condition(Depth - 1) +
               ")";
      case 7:
        return "(NOT " + Condition(Depth - 1) + ")";
      case 8:
        return "(" + Number(Depth - 1) + (Pick(2) ? " NOT" : "") + " IN (" + Number(Depth - 1) +
               ", " + Number(Depth - 1) + "))";
      case 9:
        return "(" + Number(Depth - 1) + (Pick(2) ? " NOT" : "") + " BETWEEN " + Number(Depth - 1) +
               " AND " + Number(Depth - 1) + ")";
      case 10:
        return std::string("(") + OneOf(NUMERIC_FIELDS) + (Pick(2) ? " IS NULL)" : " IS NOT NULL)");
      default:
        return std::string("(Name IN (") + OneOf(NAME_CONSTANTS) + ", " + OneOf(NAME_CONSTANTS) +
               "))";
    }
  }

  // Works like Condition, with three leaf cases. The two functions call each other through CASE,
  // and Depth falls on that path too.
  std::string Number(int Depth) {
    switch (Depth <= 0 ? Pick(3) : Pick(10)) {
      case 0:
        return OneOf(NUMERIC_FIELDS);
      case 1:
        return OneOf(INTEGER_TEXTS);
      case 2:
        return OneOf(FLOAT_TEXTS);
      case 3:
        // One operand is always a field, so the whole cannot be folded into a constant. Large
        // values may therefore meet here: Big can be 2^62, and a product that raises must do so in
        // both trees.
        return std::string("(") + OneOf(NUMERIC_FIELDS) + (Pick(2) ? " + " : " * ") +
               Number(Depth - 1) + ")";
      // Folding computes this while the copy is made, and the test makes the copy outside any try
      // block, so an exception here would end the test instead of being compared.
      case 4:
        // Field-free arithmetic that cannot raise.
        return std::string("(") + OneOf(SMALL) + OneOf(ARITHMETIC) + OneOf(SMALL) + ")";
      case 5:
        return "(-" + Number(Depth - 1) + ")";
      case 6:
        // One time in three there is no ELSE, so the CASE gives NULL when its condition does not
        // hold.
        return "CASE WHEN " + Condition(Depth - 1) + " THEN " + Number(Depth - 1) +
               (Pick(3) ? " ELSE " + Number(Depth - 1) : std::string()) + " END";
      case 7:
        return "COALESCE(" + Number(Depth - 1) + ", " + Number(Depth - 1) + ")";
      case 8:
        return "NULLIF(" + Number(Depth - 1) + ", " + Number(Depth - 1) + ")";
      default:
        return "(" + Number(Depth - 1) + " - " + OneOf(NUMERIC_FIELDS) + ")";
    }
  }

  // A record with NULLs and the values at the edges of the constants above.
  void Fill(TFakeRecord& Record) {
    // About one value in five is NULL. The flag is set on a node that already has its type, so a
    // NULL field still reports the type of its column.
    auto maybeNull = [&](TNode Value) {
      if (Pick(5) == 0) Value->SetIsNull(true);
      return Value;
    };
    // Holds the values a clamped constant would turn into. If 40000 were simply cut down to 32767,
    // Small = 40000 would wrongly hold for the row with 32767. In the same way 65535 in Wrd waits
    // for 65536, and 9007199254740992 in Price for the constant one above it.
    static const int64_t smalls[] = {0, 1, -1, 2, 32767, -32768};
    static const int64_t qtys[] = {0, 1, 2, 3, -1, 65536, 2147483647, 40000};
    static const int64_t words[] = {0, 1, 2, 65535, 40000};
    static const int64_t bigs[] = {
        0, 1, -1, 2, 9007199254740992, 9007199254740993, 4611686018427387904};
    static const double prices[] = {0, 0.5, 2.5, 2.0, 1e20, -0.5, 40000, 9007199254740992.0};
    // Counts of ten-thousandths: 25000 is 2.5 and 400000000 is 40000. 1200 is 0.12, the value
    // 0.125 would take if rounded half to even to two places, so an inexact constant treated as
    // exact would show up here.
    static const TCurrency amounts[] = {0, 5000, 25000, 20000, 2500, -5000, 400000000, 1200};
    // Some names contain * or % as ordinary characters. Without partial matching, Name = 'x*' has
    // to find the name x* and nothing longer.
    static const char* const names[] = {"",      "Smi", "Smith", "smith", "a", "ab%",
                                        "ab\\x", "x*",  "*",     "Sxi",   "ab"};
    Record.Set("Small", maybeNull(Whole(dtSmallInt, OneOf(smalls))));
    Record.Set("Qty", maybeNull(Whole(dtInteger, OneOf(qtys))));
    Record.Set("Wrd", maybeNull(Whole(dtWord, OneOf(words))));
    Record.Set("Big", maybeNull(Whole(dtLargeInt, OneOf(bigs))));
    Record.Set("Price", maybeNull(Real(dtFloat, OneOf(prices))));
    Record.Set("Amount", maybeNull(Currency(OneOf(amounts), 2)));
    Record.Set("Active", maybeNull(Whole(dtBoolean, Pick(2))));
    Record.Set("Name", maybeNull(Text(OneOf(names))));
    Record.Set("Born", maybeNull(Whole(dtDate, 737429 + Pick(2))));
    // A day has 86400000 milliseconds and 36000000 are ten hours, so Moment is midnight or 10:00
    // on 2020-01-05 or 2020-01-06, the points the date constants name.
    Record.Set("Moment",
               maybeNull(Real(dtTimestamp, (737429.0 + Pick(2)) * 86400000 + 36000000 * Pick(2))));
  }

 private:
  static constexpr const char* SMALL[] = {"1", "2", "3", "0", "0.5"};
  static constexpr const char* ARITHMETIC[] = {" + ", " - ", " * ", " / "};
  std::mt19937 FRandom;
};

// Holds means something only when Raised is false, and the test compares it only then.
struct TAnswer {
  bool Raised = false;
  bool Holds = false;
};

// The tree is not const because evaluation stores its results in the nodes. Any standard exception
// counts as raised; its kind is not compared.
TAnswer Answer(TExpToken& Tree, TFakeRecord& Record) {
  TAnswer answer;
  try {
    EvaluateExpression(Tree, nullptr, &Record, LoadFakeField, 0);
    answer.Holds = WholeOf(Tree) != 0;
  } catch (const std::exception&) {
    answer.Raised = true;
  }
  return answer;
}

// Equal but for evaluation results: evaluation leaves values (and with them the types and
// sizes of results such as NULLIF's) in every node but a constant.
bool SameShape(const TExpToken* Tree1, const TExpToken* Tree2) {
  // Two missing nodes are equal, and one missing node differs from any present one.
  if (Tree1 == nullptr || Tree2 == nullptr) return Tree1 == Tree2;
  if (Tree1->TokenType() != Tree2->TokenType() ||
      Tree1->TokenOperator() != Tree2->TokenOperator() ||
      Tree1->FieldName() != Tree2->FieldName() || Tree1->TokenLiteral() != Tree2->TokenLiteral() ||
      Tree1->PartialLength() != Tree2->PartialLength() ||
      Tree1->CaseInsensitive() != Tree2->CaseInsensitive() ||
      (Tree1->TokenType() == etCONST && !Tree1->Compare(*Tree2)) ||
      !SameShape(Tree1->LeftExpToken(), Tree2->LeftExpToken()) ||
      !SameShape(Tree1->RightExpToken(), Tree2->RightExpToken()) ||
      Tree1->ArgumentCount() != Tree2->ArgumentCount()) {
    return false;
  }
  // The argument counts were found equal above, so the index is valid in both trees.
  for (int32_t i = 0; i < Tree1->ArgumentCount(); ++i) {
    if (!SameShape(Tree1->GetArgumentExpToken(i), Tree2->GetArgumentExpToken(i))) return false;
  }
  return true;
}

TEST(FoldRandom, CopiesAnswerAsTheirSourceTrees) {
  TFilterText generate(20261212);
  int checked = 0;
  for (int tree = 0; tree < 1500; ++tree) {
    const std::string text = generate.Condition(4);
    SCOPED_TRACE(text);
    TVerifyRun run(FILTER_SET_UP);
    TExpTokenGuard source;
    try {
      source.Reset(run.Run().Parse(text, ALL_OPTIONS));
      run.Verifier().VerifyExpression(source.Get(), true, true);
    } catch (const EZELTIMEngineError&) {
      continue;  // operands the checker refuses to pair
    }
    // Refused texts are not counted, so the final check notices when the generator drifts towards
    // filters the checker rejects: more than 1000 of the 1500 must get this far.
    ++checked;
    // Taken after the checker, which rewrites the tree, and before folding, so a difference found
    // later comes from folding or evaluation.
    TExpTokenGuard before(CopyExpTokens(source.Get()));
    TFakeRecord record;
    // The flags are NoPartialMatch set and CaseInsensitive clear, with locale 0, the locale Answer
    // evaluates under. The record is filled only afterwards, so one copy has to serve all twelve
    // rows.
    TExpTokenGuard copy(CopyFoldedExpTokens(source.Get(), &record, LoadFakeField, true, false, 0));
    ASSERT_NE(copy.Get(), nullptr);
    ASSERT_TRUE(SameShape(before.Get(), source.Get()));
    ASSERT_TRUE(LinksHold(copy.Get(), nullptr));
    // The same two trees are evaluated for every row, so results left in the nodes by one row must
    // not reach the next.
    for (int row = 0; row < 12; ++row) {
      generate.Fill(record);
      const TAnswer expected = Answer(*source.Get(), record);
      const TAnswer actual = Answer(*copy.Get(), record);
      ASSERT_EQ(actual.Raised, expected.Raised) << "row " << row;
      if (!expected.Raised) {
        ASSERT_EQ(actual.Holds, expected.Holds) << "row " << row;
      }
    }
    // Repeats the check made before the rows, this time to show that evaluation has not changed
    // the source either.
    ASSERT_TRUE(SameShape(before.Get(), source.Get()));
    ASSERT_TRUE(LinksHold(source.Get(), nullptr));
  }
  EXPECT_GT(checked, 1000);
}

// With NoPartialMatch clear: = 'prefix*' and LIKE 'prefix%' (escapes included) are prefix
// tests, and the LIKE answers as the LIKE test itself.
TEST(FoldRandom, PrefixPatternsAreLiteralPrefixes) {
  std::mt19937 random(4242);
  auto pick = [&](int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(random); };
  const char alphabet[] = {'a', 'b', 'A', '%', '\\', '_'};
  // Without Wildcards only the first three letters of the alphabet are drawn, so plain characters
  // must stay at its front. It has a and A, so a compare that ignored case would be caught.
  auto word = [&](int Length, bool Wildcards) {
    std::string text;
    for (int i = 0; i < Length; ++i) text += alphabet[pick(Wildcards ? 6 : 3)];
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    std::string prefix = word(1 + pick(3), true);
    // An underscore matches any single character, and the escaping below covers only % and the
    // backslash, so it must not remain in a literal prefix.
    std::erase(prefix, '_');
    // An empty prefix would make the second filter Name = '*', which folds into an always-true
    // test and not into a prefix compare.
    if (prefix.empty()) prefix = "a";
    // The prefix a% is escaped to a\% and, with one wildcard added, becomes the pattern a\%%.
    std::string escaped;
    for (char c : prefix)
      escaped += (c == '%' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    const std::string pattern = escaped + std::string(1 + pick(2), '%');
    const std::string like = "Name LIKE '" + pattern + "' ESCAPE '\\'";
    SCOPED_TRACE(like);
    TFolded folded(like);
    // Without this check the rows below could pass through an ordinary LIKE and say nothing about
    // the prefix compare.
    ASSERT_EQ(folded.Copy().TokenType(), etCOMPARE);
    // The = form gets a prefix of the same length in plain letters: a%b becomes abb, and the
    // filter abb*.
    std::string star = prefix;
    for (char& c : star) {
      if (c == '%' || c == '\\') c = 'b';
    }
    TFolded partial("Name = '" + star + "*'");
    ASSERT_EQ(partial.Copy().PartialLength(), int32_t(star.size()));
    for (int name = 0; name < 20; ++name) {
      // Half of the values start with the prefix by construction, since short random words would
      // seldom do so. The others may be empty or shorter than the prefix.
      const std::string value = pick(2) ? prefix + word(pick(3), true) : word(pick(5), true);
      folded.Record().Set("Name", Text(value));
      // compare stops at the end of a shorter value and then reports a difference, so a value
      // shorter than the prefix counts as no match and needs no length test.
      const bool startsWith = value.compare(0, prefix.size(), prefix) == 0;
      ASSERT_EQ(folded.Holds(), startsWith) << value;
      ASSERT_EQ(MatchLikePattern(0, value.c_str(), pattern.c_str(), '\\'), startsWith) << value;
      const std::string starValue = pick(2) ? star + word(pick(3), false) : word(pick(4), false);
      partial.Record().Set("Name", Text(starValue));
      ASSERT_EQ(partial.Holds(), starValue.compare(0, star.size(), star) == 0) << starValue;
    }
  }
}

}  // namespace
}  // namespace zeltim::test
