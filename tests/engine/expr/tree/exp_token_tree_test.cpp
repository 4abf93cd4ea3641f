/*
 * Checks the functions that work on whole expression trees: copying, comparing, freeing, and
 * finding a field, a position or an aggregate operator. Random trees test copying and comparing
 * together: a copy must equal its source until one node is changed, and then must not. The
 * remaining tests use small trees built by hand for single rules, such as empty argument slots,
 * parent links and ties in position. Guards own nearly all trees, and where one is released it is
 * freed by hand.
 */
#include "engine/expr/tree/exp_token_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/expr/tree/exp_tree_builder.h"

namespace zeltim {
namespace {

using test::Binary;
using test::Const;
using test::Field;
using test::Node;
using test::Unary;
using test::WithArguments;

// Every node of a tree, parents before children, left to right.
void CollectNodes(TExpToken* Tree, std::vector<TExpToken*>& Nodes) {
  // Empty child and argument slots add nothing to the list. Two trees of the same shape give lists
  // of the same order, so nodes with equal index belong together.
  if (Tree == nullptr) return;
  Nodes.push_back(Tree);
  CollectNodes(Tree->LeftExpToken(), Nodes);
  CollectNodes(Tree->RightExpToken(), Nodes);
  for (TExpToken* argument : Tree->ArgumentExpTokens()) CollectNodes(argument, Nodes);
}

// Fills nodes with random content that need not make sense as an expression, since copying and
// comparing must work for any mixture of fields. Each draw moves the generator on, so adding or
// reordering draws changes the trees of all seeds.
class TRandomNodes {
 public:
  explicit TRandomNodes(uint32_t Seed) : FRandom(Seed) {}

  TExpToken* Tree(int Depth) {
    auto* node = new TExpToken;
    node->SetTokenType(static_cast<TExpTokenType>(Pick(9)));
    node->SetTokenOperator(static_cast<TExpOperator>(Pick(EXP_OPERATOR_COUNT)));
    node->SetTokenLiteral("t" + std::to_string(Pick(1000)));
    node->SetFieldName(Pick(2) ? "Name" : "");
    node->SetSourceAlias(Pick(2) ? "Alias" : "");
    node->SetPartialLength(static_cast<int32_t>(Pick(3)));
    node->SetCaseInsensitive(Pick(2));
    node->SetDescending(Pick(2));
    node->SetDataType(static_cast<uint8_t>(Pick(19)));
    node->SetSubType(static_cast<uint8_t>(Pick(60)));
    // One node in four gets 2000 to 2099 bytes, beyond the initial 1024, so that grown buffers are
    // copied too. The size is never 0, because a later change flips the byte at DataSize() - 1.
    node->SetDataSize(Pick(4) == 0 ? 2000 + static_cast<int32_t>(Pick(100))
                                   : 1 + int32_t(Pick(16)));
    // Must follow SetDataSize, which makes room for the bytes.
    for (int32_t i = 0; i < node->DataSize(); ++i) node->Value()[i] = uint8_t(Pick(256));
    node->SetDataDecimals(static_cast<uint8_t>(Pick(5)));
    node->SetIsNull(Pick(3) == 0);
    // Line and column start at 1, so the zeros expected in a copy show that the position was not
    // taken over.
    node->SetLine(1 + static_cast<int32_t>(Pick(50)));
    node->SetColumn(1 + static_cast<int32_t>(Pick(80)));
    // Points at the node itself just to be non-null; the copy must have null here.
    node->SetParamExpToken(node);
    // Tree(4) therefore has at most five levels. Left, right and up to three arguments may occur
    // on one node, and one argument slot in four is left empty.
    if (Depth > 0) {
      if (Pick(3) != 0) node->SetLeftExpToken(Tree(Depth - 1));
      if (Pick(3) != 0) node->SetRightExpToken(Tree(Depth - 1));
      const uint32_t arguments = Pick(4);
      for (uint32_t i = 0; i < arguments; ++i) {
        node->SetArgumentExpToken(int32_t(i), Pick(4) == 0 ? nullptr : Tree(Depth - 1));
      }
    }
    return node;
  }

  // Count must not be 0. Public because the test also draws the node and the change from the same
  // generator, which makes the whole run depend on the seed alone.
  uint32_t Pick(uint32_t Count) { return FRandom() % Count; }

 private:
  std::mt19937 FRandom;
};

// One change to a field Compare weighs; each makes the node differ from its source.
const std::vector<std::function<void(TExpToken&)>>& CompareChanges() {
  // Adding one, with a wrap at the end of the range, gives a different value each time: kind 8
  // becomes 0. The last two entries also turn the node into a constant; if it was none before, the
  // new kind alone makes the difference.
  static const std::vector<std::function<void(TExpToken&)>> changes = {
      [](TExpToken& N) { N.SetTokenType(TExpTokenType((N.TokenType() + 1) % 9)); },
      [](TExpToken& N) { N.SetTokenOperator(TExpOperator((N.TokenOperator() + 1) % 110)); },
      [](TExpToken& N) { N.SetFieldName(N.FieldName() + "x"); },
      [](TExpToken& N) { N.SetSourceAlias(N.SourceAlias() + "x"); },
      [](TExpToken& N) { N.SetPartialLength(N.PartialLength() + 1); },
      [](TExpToken& N) { N.SetCaseInsensitive(!N.CaseInsensitive()); },
      [](TExpToken& N) { N.SetDescending(!N.Descending()); },
      [](TExpToken& N) { N.SetDataType(uint8_t(N.DataType() + 1)); },
      [](TExpToken& N) { N.SetSubType(uint8_t(N.SubType() + 1)); },
      [](TExpToken& N) { N.SetDataSize(N.DataSize() + 1); },
      [](TExpToken& N) { N.SetDataDecimals(uint8_t(N.DataDecimals() + 1)); },
      // These two count for constants only.
      [](TExpToken& N) { N.SetTokenType(etCONST), N.SetIsNull(!N.IsNull()); },
      [](TExpToken& N) { N.SetTokenType(etCONST), N.Value()[N.DataSize() - 1] ^= 1; },
  };
  return changes;
}

TEST(ExpTokenTree, RandomTreesCopyCompareAndFree) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    TRandomNodes random(seed);
    TExpTokenGuard source(random.Tree(4));
    TExpTokenGuard copy(CopyExpTokens(source.Get()));
    ASSERT_TRUE(SameExpTokens(source.Get(), copy.Get())) << seed;

    std::vector<TExpToken*> sourceNodes, copyNodes;
    CollectNodes(source.Get(), sourceNodes);
    CollectNodes(copy.Get(), copyNodes);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(sourceNodes.size(), copyNodes.size());
    for (size_t i = 0; i < copyNodes.size(); ++i) {
      EXPECT_NE(copyNodes[i], sourceNodes[i]);
      EXPECT_EQ(copyNodes[i]->Line(), 0);
      EXPECT_EQ(copyNodes[i]->Column(), 0);
      EXPECT_EQ(copyNodes[i]->ParamExpToken(), nullptr);
      EXPECT_EQ(copyNodes[i]->TokenLiteral(), sourceNodes[i]->TokenLiteral());
    }

    // One change to one node of the copy, made to a copy of that node alone.
    const auto& changes = CompareChanges();
    // The changed node may sit at any depth, so the comparison has to reach every child and
    // argument to notice it.
    const size_t target = random.Pick(uint32_t(copyNodes.size()));
    const auto& change = changes[random.Pick(uint32_t(changes.size()))];
    TExpToken* node = copyNodes[target];
    change(*node);
    EXPECT_FALSE(SameExpTokens(source.Get(), copy.Get())) << "seed " << seed;
  }
}

// Parent links are copied as they are, not moved to the new tree: the copied child still names the
// source's root. Whoever needs parents inside the copy must set them, and the old links are good
// only while the source lives.
TEST(ExpTokenTree, CopyKeepsParentReferenceOfTheSource) {
  TExpTokenGuard tree(Binary(eoADD, "+", Field("a"), Field("b")));
  tree->LeftExpToken()->SetUpperExpToken(tree.Get());
  tree->SetUpperExpToken(tree.Get());
  TExpTokenGuard copy(CopyExpTokens(tree.Get()));
  EXPECT_EQ(copy->LeftExpToken()->UpperExpToken(), tree.Get());
  EXPECT_EQ(CopyExpTokens(nullptr), nullptr);
}

// An empty slot equals neither a filled slot nor a missing one, while "s" and "S" match because
// field names are compared without regard to case.
TEST(ExpTokenTree, SameTreesNeedEmptySlotsInTheSamePlaces) {
  TExpTokenGuard a(WithArguments(etFUNC, eoLEFT, "LEFT", {Field("s"), nullptr}));
  TExpTokenGuard b(WithArguments(etFUNC, eoLEFT, "LEFT", {Field("s"), Const("3")}));
  TExpTokenGuard c(WithArguments(etFUNC, eoLEFT, "LEFT", {Field("s")}));
  TExpTokenGuard d(WithArguments(etFUNC, eoLEFT, "LEFT", {Field("S"), nullptr}));
  EXPECT_FALSE(SameExpTokens(a.Get(), b.Get()));
  EXPECT_FALSE(SameExpTokens(a.Get(), c.Get()));  // another argument count
  EXPECT_TRUE(SameExpTokens(a.Get(), d.Get()));
  EXPECT_TRUE(SameExpTokens(nullptr, nullptr));
  EXPECT_FALSE(SameExpTokens(a.Get(), nullptr));
  EXPECT_FALSE(SameExpTokens(nullptr, a.Get()));
}

TEST(ExpTokenTree, FreeingClearsTheVariableAndSurvivesDeepChains) {
  TExpToken* tree = nullptr;
  // Freeing a null variable is allowed and does nothing.
  FreeExpTokens(tree);
  // A left-leaning chain of operators as deep as it is long, deeper than a recursive walk
  // gets on the stack of the sanitizer build.
  tree = Field("a");
  // With no right operand each turn adds one node and one level, 150001 levels in the end.
  for (int i = 0; i < 150000; ++i) tree = Binary(eoSUB, "-", tree, nullptr);
  FreeExpTokens(tree);
  EXPECT_EQ(tree, nullptr);
}

TEST(ExpTokenTree, GuardFreesUnlessReleased) {
  TExpTokenGuard guard(Binary(eoAND, "AND", Field("a"), Field("b")));
  // Reset takes the new tree in place of the first, which the guard owned; after Release the
  // caller must free the tree.
  guard.Reset(Field("c"));
  TExpToken* kept = guard.Release();
  EXPECT_EQ(guard.Get(), nullptr);
  FreeExpTokens(kept);
}

TEST(ExpTokenTree, FirstFieldToken) {
  // UPPER('a') = b
  TExpTokenGuard compared(
      Binary(eoEQ, "=", WithArguments(etFUNC, eoUPPER, "UPPER", {Const("'a'")}), Field("b")));
  // The function on the left holds just a constant, so the search goes on to the right operand.
  EXPECT_EQ(FirstFieldToken(compared.Get()), compared->RightExpToken());
  TExpTokenGuard sum(Binary(eoADD, "+", Const("1"), Const("2")));
  EXPECT_EQ(FirstFieldToken(sum.Get()), nullptr);
  // Empty slots hold no field; a field inside NOT is found.
  TExpTokenGuard func(
      WithArguments(etFUNC, eoIF, "IF", {nullptr, Unary(eoNOT, "NOT", Field("x"))}));
  EXPECT_EQ(FirstFieldToken(func.Get())->FieldName(), "x");
  // Constants and unknown kinds do not look at their children.
  TExpTokenGuard tuple(Node(etTUPLE, eoTUPLE, "T"));
  // The field is there to be found if the search went into the tuple, so the null below proves
  // that it does not.
  tuple->SetLeftExpToken(Field("y"));
  EXPECT_EQ(FirstFieldToken(tuple.Get()), nullptr);
  EXPECT_EQ(FirstFieldToken(nullptr), nullptr);
}

TEST(ExpTokenTree, LastPositionToken) {
  struct Case {
    int32_t LeftLine, LeftColumn, RightLine, RightColumn;
    bool RightWins;
  };
  const Case cases[] = {
      {1, 1, 1, 5, true},  {1, 5, 1, 1, false}, {1, 5, 1, 5, true},
      {2, 1, 1, 9, false}, {1, 9, 2, 1, true},
  };
  for (const Case& c : cases) {
    TExpTokenGuard tree(Binary(eoADD, "+", Field("a", c.LeftLine, c.LeftColumn),
                               Field("b", c.RightLine, c.RightColumn)));
    TExpToken* expected = c.RightWins ? tree->RightExpToken() : tree->LeftExpToken();
    EXPECT_EQ(LastPositionToken(tree.Get()), expected);
  }
  // A unary answers for its operand; functions answer themselves.
  TExpTokenGuard negated(Unary(eoMINUS, "-", Field("x", 3, 4)));
  EXPECT_EQ(LastPositionToken(negated.Get()), negated->LeftExpToken());
  TExpTokenGuard func(WithArguments(etFUNC, eoABS, "ABS", {Field("x", 9, 9)}));
  // The function node itself comes back, although its argument has the position 9, 9.
  EXPECT_EQ(LastPositionToken(func.Get()), func.Get());
}

// The whole name must match in any mixture of case: "RunSum" is found, while "COUNTS", the empty
// name and unknown names give eoNOTDEFINED.
TEST(ExpTokenTree, AggregateOperatorIgnoresCaseByRootFolding) {
  const std::pair<const char*, TExpOperator> cases[] = {
      {"count", eoCOUNT},      {"SUM", eoSUM},     {"RunSum", eoRUNSUM},     {"avg", eoAVG},
      {"StdDev", eoSTDDEV},    {"min", eoMIN},     {"MAX", eoMAX},           {"list", eoLIST},
      {"TOTAL", eoNOTDEFINED}, {"", eoNOTDEFINED}, {"COUNTS", eoNOTDEFINED},
  };
  for (const auto& [name, op] : cases) EXPECT_EQ(AggregateOperator(name), op) << name;
}

}  // namespace
}  // namespace zeltim
