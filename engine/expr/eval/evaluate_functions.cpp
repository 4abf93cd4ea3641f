// The dispatch point of the built-in scalar functions: each function's routine is called
// from here by its operator. Operators without a routine (EXISTS forms, predicates written
// as functions) leave the node as it is.
#include "engine/expr/eval/evaluate_steps.h"

namespace zeltim {

void EvaluateScalarFunction(TExpToken& Token, const TEvaluationContext& Context) {
  switch (Token.TokenOperator()) {
    // Numbers, mathematics, dates, millisecond counts and the clock.
    case eoABS:
    case eoROUND:
    case eoTRUNCATE:
    case eoMOD:
    case eoSIGN:
    case eoCEILING:
    case eoFLOOR:
      EvaluateNumberFunction(Token, Context);
      return;
    case eoACOS:
    case eoASIN:
    case eoATAN:
    case eoATAN2:
    case eoCOS:
    case eoCOT:
    case eoDEGREES:
    case eoEXP:
    case eoLOG:
    case eoLOG10:
    case eoPI:
    case eoPOWER:
    case eoRADIANS:
    case eoRAND:
    case eoSIN:
    case eoSQRT:
    case eoTAN:
      EvaluateMathFunction(Token, Context);
      return;
    case eoEXTRACTYEAR:
    case eoEXTRACTMONTH:
    case eoEXTRACTWEEK:
    case eoEXTRACTDAY:
    case eoEXTRACTDAYOFWEEK:
    case eoEXTRACTDAYOFYEAR:
    case eoEXTRACTHOUR:
    case eoEXTRACTMINUTE:
    case eoEXTRACTSECOND:
    case eoEXTRACTMSECOND:
      EvaluateExtract(Token, Context);
      return;
    case eoMSECSYEARS:
    case eoMSECSDAYS:
    case eoMSECSHOURS:
    case eoMSECSMINS:
    case eoMSECSSECS:
    case eoMSECSMSECS:
      EvaluateMSecsFunction(Token, Context);
      return;
    case eoCURDATE:
    case eoCURTIME:
    case eoCURTIMESTAMP:
    case eoCURGUID:
      EvaluateClockFunction(Token);
      return;
    default:
      // No built-in function routine is registered for this operator yet.
      static_cast<void>(Context);
      return;
  }
}

}  // namespace zeltim
