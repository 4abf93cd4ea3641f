// Custom functions: a name the engine object has a definition for, called with exactly as
// many operands as the definition has parameters.
#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/storage/engine/function_definition.h"
#include "engine/storage/records/field_sizes.h"

namespace zeltim {

TSubTree TExpressionGrammar::CustomFunction(const TFunctionDefinition& Definition,
                                            TParseOptions Options) {
  P.MarkSaveToken();
  TSubTree node = NewNode(etFUNC, eoCUSTOMFUNC);
  node->SetDataType(Definition.ResultType);
  node->SetSubType(Definition.ResultSubType);
  node->SetDataSize(DataSizeForType(Definition.ResultType, Definition.ResultSubType));
  P.NextToken();
  P.ErrorIfNotToken('(');
  TParseGroupGuard group(P);
  P.NextToken();
  for (int i = 0; i < Definition.ParamCount; ++i) {
    if (i > 0) P.ErrorIfNotSkipToken(',');
    AddArgument(node, Level1(Options - pmAllowAllFields));
  }
  P.ErrorIfNotSkipToken(')');
  return node;
}

}  // namespace zeltim
