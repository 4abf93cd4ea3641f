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
      // EXISTS forms and the predicates written as functions are evaluated elsewhere.
      return;
  }
}

}  // namespace zeltim
