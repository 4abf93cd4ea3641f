// The dispatch point of the built-in scalar functions: each function's routine is called
// from here by its operator. Operators without a routine (EXISTS forms, predicates written
// as functions) leave the node as it is.
#include "engine/expr/eval/evaluate_steps.h"

namespace zeltim {

void EvaluateScalarFunction(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator()) {
    // Text, full-text and identity functions.
    case eoUPPER:
    case eoLOWER:
      EvaluateCaseFunction(Token, Context);
      return;
    case eoSUBSTRING:
      EvaluateSubstring(Token, Context);
      return;
    case eoREPLACE:
      EvaluateReplace(Token, Context);
      return;
    case eoPOS:
    case eoOCCURS:
      EvaluateTextPosition(Token, Context);
      return;
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH:
      EvaluateTrim(Token, Context);
      return;
    case eoLENGTH:
      EvaluateLength(Token, Context);
      return;
    case eoLEFT:
    case eoRIGHT:
      EvaluateLeftRight(Token, Context);
      return;
    case eoREPEAT:
      EvaluateRepeat(Token, Context);
      return;
    case eoCONCAT:
      EvaluateConcat(Token, Context);
      return;
    case eoTEXTSEARCH:
    case eoTEXTOCCURS:
      EvaluateFullTextFunction(Token, Context);
      return;
    case eoLASTAUTOINC:
    case eoIDENTCURRENT:
      EvaluateLastAutoInc(Token, Context);
      return;

    default:
      // No built-in function routine is registered for this operator yet.
      static_cast<void>(Context);
      return;
  }
}

}  // namespace zeltim
