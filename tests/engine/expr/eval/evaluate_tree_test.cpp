// The evaluator over hand-typed trees: the node kinds and forms by a table of cases over a
// fake record, with a counting field that proves which operands are not evaluated.
#include <gtest/gtest.h>

#include <functional>

#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/engine/expr/eval/eval_harness.h"

namespace zeltim::test {
namespace {

// A result as text: "NULL", a whole number, or a quoted text.
std::string ResultText(const TExpToken& Node) {
  // A NULL that still has nonzero bytes gets a different text, so each case expecting NULL also
  // checks that the value was cleared.
  if (Node.IsNull()) return ValueZeroed(Node) ? "NULL" : "NULL with bytes";
  if (Node.DataType() == dtString) return "'" + TextOf(Node) + "'";
  return std::to_string(WholeOf(Node));
}

TFakeRecord MakeRecord() {
  TFakeRecord record;
  record.Set("Boom", Whole(dtInteger, 1));
  // 65536 has its low 16 bits zero, so a condition read at Boolean width would wrongly be false.
  record.Set("Big", Whole(dtInteger, 65536));
  // 2^40 has its low 32 bits zero, which catches a condition read as a 32-bit integer.
  record.Set("Wide", Whole(dtLargeInt, int64_t(1) << 40));
  record.Set("N", Null(Typed(dtInteger)));
  record.Set("S", Text("abc"));
  record.Set("NullS", Null(Typed(dtString, 11)));
  return record;
}

struct TTreeCase {
  const char* Name;
  // A function rather than a node, so that a tree is allocated only when its case runs.
  std::function<TExpToken*()> Build;
  std::string Expected;
  // The test compares this flag for equality: false demands no load of Boom, true demands at least
  // one.
  bool BoomLoaded = false;  // whether the counting field may be evaluated
};

TExpToken* Boom() { return FieldOf("Boom", dtInteger); }
// True for this record, where Boom holds 1, so a skipped and an evaluated operand differ in the
// load count and not just in the result.
TExpToken* BoomIs1() { return Bin(eoEQ, Boom(), Int(1)); }

const TTreeCase kTreeCases[] = {
    {"FalseAndSkipsRight", [] { return Bin(eoAND, False(), BoomIs1()); }, "0"},
    {"TrueOrSkipsRight", [] { return Bin(eoOR, True(), BoomIs1()); }, "1"},
    {"TrueAndEvaluatesRight", [] { return Bin(eoAND, True(), BoomIs1()); }, "1", true},
    {"WideConditionInOr", [] { return Bin(eoOR, FieldOf("Big", dtInteger), BoomIs1()); }, "1"},
    {"WideConditionInIf",
     [] {
       return Fn(eoIF, dtString, 2, {FieldOf("Big", dtInteger), Str("a"), Str("b")});
     },
     "'a'"},
    {"LargeIntConditionInCase",
     [] {
       return Case(dtString, 2, {FieldOf("Wide", dtLargeInt)}, {Str("a"), Str("b")});
     },
     "'a'"},
    {"NullLikeIsFalse",
     [] {
       return Pred(eoLIKE, {FieldOf("NullS", dtString, 11), Str("a%")});
     },
     "0"},
    {"NullNotLikeIsTrue",
     [] {
       return Pred(eoNOTLIKE, {FieldOf("NullS", dtString, 11), Str("a%")});
     },
     "1"},
    {"LikePrefix",
     [] {
       return Pred(eoLIKE, {FieldOf("S", dtString, 4), Str("a%")});
     },
     "1"},
    {"LikeEscape",
     [] {
       // The third operand is the escape character: after ! the percent sign stands for itself, so
       // the pattern matches the text a% exactly.
       return Pred(eoLIKE, {Str("a%"), Str("a!%"), Str("!")});
     },
     "1"},
    {"LikeEscapedPercentIsLiteral",
     [] {
       // Were the escape ignored, % would match b and the result would be 1.
       return Pred(eoLIKE, {Str("ab"), Str("a!%"), Str("!")});
     },
     "0"},
    {"LikeCaseInsensitive",
     [] {
       TExpToken* node = Pred(eoLIKE, {Str("ABC"), Str("a_c")});
       node->SetCaseInsensitive(true);
       return node;
     },
     "1"},
    {"InStopsAtMatch",
     [] {
       // The first operand is the tested value and the rest are members. The match on 3 comes
       // before Boom, which must stay unloaded.
       return Pred(eoIN, {Int(3), Int(1), Int(3), Boom()});
     },
     "1"},
    {"InEvaluatesUntilMatch",
     [] {
       // 1 differs from 3, so the search goes on to Boom, whose value 1 matches.
       return Pred(eoIN, {Int(1), Int(3), Boom()});
     },
     "1", true},
    {"NotInWithoutMatch",
     [] {
       return Pred(eoNOTIN, {Int(5), Int(1), Int(2)});
     },
     "1"},
    {"NullInNull",
     [] {
       // Two NULLs count as equal here, as with the = operator.
       return Pred(eoIN, {NullOf(dtInteger), NullOf(dtInteger)});
     },
     "1"},
    {"Between",
     [] {
       return Pred(eoBETWEEN, {Int(5), Int(1), Int(10)});
     },
     "1"},
    {"BelowBetween",
     [] {
       return Pred(eoBETWEEN, {Int(0), Int(1), Int(10)});
     },
     "0"},
    {"AboveNotBetween",
     [] {
       return Pred(eoNOTBETWEEN, {Int(11), Int(1), Int(10)});
     },
     "1"},
    {"CoalesceConverts",
     [] {
       // The chosen operand is an Integer while the node is an 8-byte LargeInt, so 7 must be
       // widened rather than copied as four bytes.
       return Fn(eoCOALESCE, dtLargeInt, 8, {NullOf(dtInteger), NullOf(dtInteger), Int(7)});
     },
     "7"},
    {"CoalesceStopsAtValue",
     [] {
       return Fn(eoCOALESCE, dtInteger, 4, {Int(2), Boom()});
     },
     "2"},
    {"CoalesceOfNullFields",
     [] {
       return Fn(eoCOALESCE, dtString, 11,
                 {FieldOf("NullS", dtString, 11), FieldOf("NullS", dtString, 11)});
     },
     "NULL"},
    {"NullIfEqual",
     [] {
       return Fn(eoNULLIF, dtInteger, 4,
                 {Int(5), Int(5), Op(etNULL, eoNOTDEFINED, dtBoolean, 2, {})});
     },
     "NULL"},
    {"NullIfUnequal",
     [] {
       return Fn(eoNULLIF, dtInteger, 4,
                 {Int(5), Int(6), Op(etNULL, eoNOTDEFINED, dtBoolean, 2, {})});
     },
     "5"},
    {"CaseImplicitElse",
     [] {
       // One condition with two results: the second result is the ELSE, here an explicit NULL
       // node.
       return Case(dtInteger, 4, {False()}, {Int(1), NullOf(dtInteger)});
     },
     "NULL"},
    {"CaseSkipsUntakenBranches",
     [] {
       // The second condition is true, so neither the third condition nor the results of the other
       // branches and the ELSE may load Boom.
       return Case(dtInteger, 4, {False(), True(), BoomIs1()}, {Boom(), Int(2), Boom(), Boom()});
     },
     "2"},
    {"IfNullCondition",
     [] {
       // A NULL condition counts as false and selects the third operand.
       return Fn(eoIF, dtString, 2, {FieldOf("N", dtInteger), Str("a"), Str("b")});
     },
     "'b'"},
    {"IfSkipsElse",
     [] {
       return Fn(eoIF, dtInteger, 4, {True(), Int(1), Boom()});
     },
     "1"},
    {"IfNullTakesFirst",
     [] {
       // IFNULL picks its second operand when the first is NULL and its third otherwise, so Boom
       // is not loaded here.
       return Fn(eoIFNULL, dtInteger, 4, {FieldOf("N", dtInteger), Int(1), Boom()});
     },
     "1"},
    {"CastTextNotANumber", [] { return Fn(eoCAST, dtInteger, 4, {Str("abc")}); }, "NULL"},
    {"CastTextNumber", [] { return Fn(eoCAST, dtInteger, 4, {Str("12")}); }, "12"},
    {"CastToBooleanStoresOne", [] { return Fn(eoCAST, dtBoolean, 2, {Int(5)}); }, "1"},
    {"CastTextCut", [] { return Fn(eoCAST, dtString, 4, {Str("abcdef")}); }, "'abc'"},
    {"CastNullField", [] { return Fn(eoCAST, dtString, 11, {FieldOf("NullS", dtString, 11)}); },
     "NULL"},
    {"AggregateRowValue", [] { return Fn(eoSUM, dtInteger, 4, {Boom()}); }, "1", true},
    {"Concatenation", [] { return Bin(eoADD, FieldOf("S", dtString, 4), Str("de"), dtString, 2); },
     "'abcde'"},
};

class EvaluateCases : public ::testing::TestWithParam<TTreeCase> {};

TEST_P(EvaluateCases, GivesItsResult) {
  TFakeRecord record = MakeRecord();
  TEvaluated tree(GetParam().Build());
  EXPECT_EQ(ResultText(tree.Run(record)), GetParam().Expected);
  // The count is read after Run, as loads happen during evaluation.
  EXPECT_EQ(record.LoadsOf("Boom") > 0, GetParam().BoomLoaded);
}

// Case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Expr, EvaluateCases, ::testing::ValuesIn(kTreeCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A node's NULL must not show the previous row's value, which IF and the string functions
// would read.
TEST(Evaluate, NullAfterAValueHasZeroedBytes) {
  TFakeRecord record = MakeRecord();
  TEvaluated tree(Fn(eoCOALESCE, dtString, 11, {FieldOf("X", dtString, 11)}));
  record.Set("X", Text("0123456789"));
  EXPECT_EQ(ResultText(tree.Run(record)), "'0123456789'");
  // The NULL field still carries its old ten characters, so copying the field's bytes along with
  // the flag would also give "NULL with bytes".
  record.Set("X", Null(Text("0123456789")));
  EXPECT_EQ(ResultText(tree.Run(record)), "NULL");
}

TEST(Evaluate, FieldWithoutCallbackIsAnInternalError) {
  TExpTokenGuard tree(FieldOf("Name", dtString, 11));
  try {
    // The fourth argument is the field callback; passing null leaves the evaluator no way to load
    // the column.
    EvaluateExpression(*tree.Get(), nullptr, nullptr, nullptr, 0);
    FAIL() << "no error";
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), ZELTIM_SQLPARSE);
    EXPECT_EQ(e.ErrorMessage(), "Internal error: Column \"Name\" specified illegally");
    EXPECT_EQ(e.ErrorLine(), 0);
  }
}

TEST(Evaluate, ConcatenationSizedPerRowAndBounded) {
  TFakeRecord record = MakeRecord();
  TEvaluated tree(Bin(eoADD, FieldOf("A", dtString), FieldOf("B", dtString), dtString, 2));
  record.Set("A", Text(std::string(600, 'a')));
  record.Set("B", Text(std::string(600, 'b')));
  EXPECT_EQ(TextOf(tree.Run(record)), std::string(600, 'a') + std::string(600, 'b'));
  // The result node is built with size 2 and grows to 600 + 600 characters plus a terminator.
  EXPECT_EQ(tree.Tree().DataSize(), 1201);
  record.Set("A", Text("x"));
  record.Set("B", Text("y"));
  EXPECT_EQ(TextOf(tree.Run(record)), "xy");
  // The size follows the current row downwards as well: 1 + 1 + 1 = 3.
  EXPECT_EQ(tree.Tree().DataSize(), 3);
  // Two texts of 9 MiB would make one over the limit: refused before it is allocated.
  record.Set("A", Text(std::string(9 << 20, 'a')));
  record.Set("B", Text(std::string(9 << 20, 'b')));
  try {
    tree.Run(record);
    FAIL() << "no error";
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), ZELTIM_OSENOMEM);
  }
}

// CAST and the conditional forms stay within both nodes whatever their sizes: texts past
// the conversion buffer, a text without its terminator, bytes of a declared size.
TEST(Evaluate, CastStaysWithinBothValues) {
  TFakeRecord record = MakeRecord();
  record.Set("Long", Text(std::string(700, 'x')));
  {
    TEvaluated tree(Fn(eoIF, dtString, 900, {True(), FieldOf("Long", dtString, 701), Str("b")}));
    EXPECT_EQ(TextOf(tree.Run(record)), std::string(700, 'x'));
  }
  {
    TEvaluated tree(Fn(eoCAST, dtString, 11, {FieldOf("Long", dtString, 701)}));
    // Size 11 leaves room for ten characters and the terminator, so 700 are cut to 10.
    EXPECT_EQ(TextOf(tree.Run(record)), std::string(10, 'x'));
  }
  // All four bytes are digits, so nothing inside the value ends the text; the reader has to stop
  // at the declared size.
  TNode unterminated = Typed(dtString, 4);
  std::memcpy(unterminated->Value(), "1234", 4);
  record.Set("Damaged", std::move(unterminated));
  {
    TEvaluated tree(Fn(eoCAST, dtInteger, 4, {FieldOf("Damaged", dtString, 4)}));
    EXPECT_EQ(ResultText(tree.Run(record)), "1234");
  }
  record.Set("Memo", Text(std::string(50, 'm'), dtBlob));
  // The subtype is set on the node held by the record, since the local one was moved into it.
  record.Values["Memo"]->SetSubType(stMemo);
  {
    TEvaluated tree(Fn(eoCAST, dtBytes, 10, {FieldOf("Memo", dtBlob, 51)}));
    const TExpToken& result = tree.Run(record);
    EXPECT_EQ(result.DataSize(), 10);
    // A Bytes value has no terminator, so the result is read by length instead of through TextOf,
    // which would run on past its ten bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.Value()), 10), std::string(10, 'm'));
  }
}

TEST(Evaluate, SubSelectInAsksTheQuery) {
  // Static, so that the hook's lambda can reach both variables without capturing anything.
  static int32_t rows = 0;
  static void* seen = nullptr;
  TEvaluationHooks hooks;
  hooks.SubSelectRecordCount = [](void* SubQuery, TExpToken&) {
    seen = SubQuery;
    return rows;
  };
  SetEvaluationHooks(hooks);
  int query = 0;
  TExpToken* subSelect = Op(etFIELD, eoNOTDEFINED, 0, 1, {});
  // The address of query only serves as an identity: the hook must receive this same pointer, and
  // nothing in the test reads through it.
  subSelect->SetSourceObject(&query);
  TEvaluated in(Pred(eoSUBIN, {Int(1), subSelect}));
  TFakeRecord record;
  rows = 2;
  EXPECT_EQ(ResultText(in.Run(record)), "1");
  EXPECT_EQ(seen, &query);
  rows = 0;
  EXPECT_EQ(ResultText(in.Run(record)), "0");
  // The same tree is switched to the negated operator while the count is still 0, so the answer
  // turns from 0 to 1.
  in.Tree().SetTokenOperator(eoNOTSUBIN);
  EXPECT_EQ(ResultText(in.Run(record)), "1");
  // The hooks outlive the tree, so they are cleared for later tests. The checks above use EXPECT,
  // which lets a failed one still reach this line.
  SetEvaluationHooks({});
}

}  // namespace
}  // namespace zeltim::test
