// Feeds arbitrary text to the expression grammar under an SQL statement, so parameter
// markers and sub-selects run too. Each tree that comes out is written as text, copied and
// compared with its copy, and must keep within the parser's limits; after a failure nothing
// may be left behind (markers, object context, nesting count). The only exception allowed
// out is the parser's own engine error.
// Input: a settings byte (bits 0 to 5: the parse options), an entry byte (its value modulo
// 9: ParseExpression1 to ParseExpression8, or ParseDataTypeExpression; bit 7: filter rather
// than SQL error code), then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "fuzz/support/fuzz_support.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

constexpr size_t HEAD_BYTES = 2;

// Custom functions for the grammar to find: PAIR of two parameters, STAMP of none.
void OfferFunctions(void*, uint16_t& Count, TFunctionDefinition** Definitions, int32_t) {
  auto* pair = new TFunctionDefinition;
  pair->SetName("PAIR");
  pair->ResultType = 1;
  pair->ParamCount = 2;
  Definitions[0] = pair;
  auto* stamp = new TFunctionDefinition;
  stamp->SetName("STAMP");
  stamp->ResultType = 11;
  Definitions[1] = stamp;
  Count = 2;
}

// Walks the tree without recursion: its nodes and its depth.
void Measure(const TExpToken* Tree, std::unordered_set<const TExpToken*>& Nodes, int32_t& Depth) {
  std::vector<std::pair<const TExpToken*, int32_t>> pending{{Tree, 1}};
  while (!pending.empty()) {
    auto [node, level] = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    Require(Nodes.insert(node).second, "a node that stands twice in the tree");
    if (level > Depth) Depth = level;
    pending.emplace_back(node->LeftExpToken(), level + 1);
    pending.emplace_back(node->RightExpToken(), level + 1);
    for (const TExpToken* argument : node->ArgumentExpTokens()) {
      pending.emplace_back(argument, level + 1);
    }
  }
}

// Markers of a sub-select's own clauses are listed by the statement too, but stand in the
// sub-query's trees, so only a tree without sub-queries must hold every listed marker.
void CheckTree(TExpToken* Tree, const TQueryStatement& Statement, bool HasSubQueries) {
  std::unordered_set<const TExpToken*> nodes;
  int32_t depth = 0;
  Measure(Tree, nodes, depth);
  Require(depth <= MAX_TREE_DEPTH, "a tree deeper than the limit");
  Require(nodes.size() <= size_t(MAX_PARSE_NODES), "a tree of more nodes than the limit");
  for (const TExpToken* marker : const_cast<TQueryStatement&>(Statement).ConstantParameters()) {
    Require(HasSubQueries || nodes.count(marker) == 1,
            "a listed parameter marker that is not in the tree");
  }
  const std::string text = ExpTokensToText(Tree);
  const bool compound =
      Tree != nullptr && (Tree->TokenType() == etUNARY || Tree->TokenType() == etBINARY ||
                          Tree->TokenType() == etEXTBINARY || Tree->TokenType() == etFUNC);
  Require(!compound || !text.empty(), "an operator written as empty text");
  TExpToken* copy = CopyExpTokens(Tree);
  Require(SameExpTokens(Tree, copy), "a copy that differs from its tree");
  FreeExpTokens(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool registered = [] {
    GetDataEngine()->SetGetCustomFunctionsCallback(nullptr, OfferFunctions);
    return true;
  }();
  (void)registered;
  zeltim::fuzz::PrepareEngine();
  if (Size < HEAD_BYTES) return 0;
  const TParseOptions options = TParseOptions::FromBits(uint8_t(Data[0] & 0x3F));
  const int entry = Data[1] % 9;
  const bool filter = (Data[1] & 0x80) != 0;
  const uint16_t code = filter ? ZELTIM_INVALIDFILTER : ZELTIM_SQLPARSE;
  const std::string_view text(reinterpret_cast<const char*>(Data + HEAD_BYTES), Size - HEAD_BYTES);

  TQueryStatement statement;
  TDataQuery query(&statement);
  TExpressionParser& parser = statement.ExpressionParser();
  parser.SetErrorCode(code);
  parser.SetErrorTableName("Gelen");
  parser.SetErrorContext(filter ? "filter expression" : "SQL statement");
  // A sub-select runs the SQL grammar, whose own checks (duplicate names) report through the
  // statement's verifier: it reports as the parser does, as a statement's set-up makes it.
  TExpressionVerifier& verifier = statement.ExpressionVerifier();
  verifier.SetErrorCode(code);
  verifier.SetErrorTableName("Gelen");
  verifier.SetErrorContext(filter ? "filter expression" : "SQL statement");
  parser.SetObjectContext(static_cast<TQueryContext*>(&query));
  parser.SetExpression(text, 1, 1);

  TExpToken* tree = nullptr;
  TExpToken* typed = new TExpToken;
  const uint16_t raised = ExpectEngineErrors("expression parser", {code}, [&] {
    parser.NextToken();
    switch (entry) {
      case 0:
        tree = parser.ParseExpression1(options);
        break;
      case 1:
        tree = parser.ParseExpression2(options);
        break;
      case 2:
        tree = parser.ParseExpression3(options);
        break;
      case 3:
        tree = parser.ParseExpression4(options);
        break;
      case 4:
        tree = parser.ParseExpression5(options);
        break;
      case 5:
        tree = parser.ParseExpression6(options);
        break;
      case 6:
        tree = parser.ParseExpression7(options);
        break;
      case 7:
        tree = parser.ParseExpression8(options);
        break;
      default:
        parser.ParseDataTypeExpression(typed, options, (Data[1] & 0x40) != 0);
        break;
    }
  });
  Require(parser.NestingDepth() == 0, "a nesting count left over");
  Require(parser.QueryContext() == &query, "the query context was not put back");
  Require(parser.NodeCount() <= MAX_PARSE_NODES, "more nodes made than the limit");
  if (raised != 0) {
    Require(tree == nullptr, "a tree handed out by a failed parse");
    Require(statement.ConstantParameters().empty(), "markers of a failed parse left listed");
  } else if (entry < 8) {
    CheckTree(tree, statement, query.SubQueryCount() > 0);
  } else {
    CheckTree(typed, statement, query.SubQueryCount() > 0);
  }
  FreeExpTokens(tree);
  FreeExpTokens(typed);
  return 0;
}
