// The function words of the primaries, each with the form of its arguments and the result
// type the parser can already give. A word is compared ignoring case, so these names are
// fields only when written in brackets or double quotes.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "engine/expr/parser/expression_grammar.h"
#include "engine/expr/parser/parse_limits.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// How the arguments are written; e1, e5 and e8 are operands of levels 1, 5 and 8.
enum class TArgumentForm : uint8_t {
  Aggregate,        // (e5); LIST (e5 [, e5]); COUNT's operand may be *
  One,              // (e5)
  Two,              // (e5 WORD|, e5)
  TwoComma,         // (e5 , e5)
  SumThenPrimary,   // (e5 WORD|, e8)
  OptionalPrimary,  // (e5 [WORD|, e8])
  Substring,        // (e5 FROM|, e5 [FOR|, e5])
  Three,            // (e5 WORD|, e5 WORD2|, e5)
  Conditional,      // (e1 THEN|, e1 ELSE|, e1)
  NullIf,           // (e1 , e1)
  List,             // (e1 {, e1})
  Cast,             // (e1 AS|, data type)
  Trim,             // (LEADING|TRAILING|BOTH e8 FROM|, e5)
  TrimBlanks,       // (e5), trimming blanks
  Extract,          // (part FROM|, e5)
  Nothing,          // parentheses optional and empty
  Rand,             // parentheses optional: (), (e5) or (RANGE e5)
  Primary,          // (e8)
  Case,
  True,
  False,
  Null,
};

// One row ties a word to its operator, argument form and result. The keyword columns must be
// filled for the forms whose branch in Function reads them: Word1 for Two, SumThenPrimary,
// OptionalPrimary, Cast, Trim and Extract, and both for Substring, Three and Conditional.
struct TFunctionWord {
  std::string_view Word;
  TExpOperator Op;
  TArgumentForm Form;
  // Stays 0 where the word alone does not settle the type, as for ABS; for CAST, DataType sets it
  // later on the same node.
  uint8_t DataType = 0;
  int32_t DataSize = 0;
  const char* Word1 = nullptr;  // the keyword that may stand for the first comma
  const char* Word2 = nullptr;  // and for the second
};

using enum TArgumentForm;

// In the order they are tested (the aggregates come first, through AggregateOperator).
constexpr TFunctionWord FUNCTION_WORDS[] = {
    {"LOWER", eoLOWER, One, dtString},
    {"LCASE", eoLOWER, One, dtString},
    {"UPPER", eoUPPER, One, dtString},
    {"UCASE", eoUPPER, One, dtString},
    {"LEFT", eoLEFT, Two, dtString, 0, "FOR"},
    {"RIGHT", eoRIGHT, Two, dtString, 0, "FOR"},
    {"REPEAT", eoREPEAT, Two, dtString, 0, "FOR"},
    {"CONCAT", eoCONCAT, Two, dtString, 0, "WITH"},
    {"LENGTH", eoLENGTH, One, dtInteger, 4},
    {"SUBSTRING", eoSUBSTRING, Substring, dtString, 0, "FROM", "FOR"},
    {"REPLACE", eoREPLACE, Three, dtString, 0, "WITH", "IN"},
    {"POS", eoPOS, Two, dtInteger, 4, "IN"},
    {"POSITION", eoPOS, Two, dtInteger, 4, "IN"},
    {"OCCURS", eoOCCURS, Two, dtInteger, 4, "IN"},
    {"CAST", eoCAST, Cast, 0, 0, "AS"},
    {"TRIM", eoTRIMBOTH, Trim, dtString, 0, "FROM"},
    {"ALLTRIM", eoTRIMBOTH, TrimBlanks, dtString},
    {"LTRIM", eoTRIMLEADING, TrimBlanks, dtString},
    {"RTRIM", eoTRIMTRAILING, TrimBlanks, dtString},
    {"EXTRACT", eoEXTRACTYEAR, Extract, dtInteger, 4, "FROM"},
    {"YEARSFROMMSECS", eoMSECSYEARS, One, dtInteger, 4},
    {"DAYSFROMMSECS", eoMSECSDAYS, One, dtInteger, 4},
    {"HOURSFROMMSECS", eoMSECSHOURS, One, dtInteger, 4},
    {"MINSFROMMSECS", eoMSECSMINS, One, dtInteger, 4},
    {"SECSFROMMSECS", eoMSECSSECS, One, dtInteger, 4},
    {"MSECSFROMMSECS", eoMSECSMSECS, One, dtInteger, 4},
    {"ABS", eoABS, One},
    {"ROUND", eoROUND, OptionalPrimary, 0, 0, "TO"},
    {"MOD", eoMOD, TwoComma},
    {"ACOS", eoACOS, One, dtFloat, 8},
    {"ASIN", eoASIN, One, dtFloat, 8},
    {"ATAN", eoATAN, One, dtFloat, 8},
    {"ATAN2", eoATAN2, TwoComma, dtFloat, 8},
    {"CEILING", eoCEILING, One, dtLargeInt, 8},
    {"CEIL", eoCEILING, One, dtLargeInt, 8},
    {"COS", eoCOS, One, dtFloat, 8},
    {"COT", eoCOT, One, dtFloat, 8},
    {"DEGREES", eoDEGREES, One, dtFloat, 8},
    {"EXP", eoEXP, One, dtFloat, 8},
    {"FLOOR", eoFLOOR, One, dtLargeInt, 8},
    {"LOG", eoLOG, One, dtFloat, 8},
    {"LOG10", eoLOG10, One, dtFloat, 8},
    {"PI", eoPI, Nothing, dtFloat, 8},
    {"POWER", eoPOWER, Two, dtFloat, 8, "TO"},
    {"RADIANS", eoRADIANS, One, dtFloat, 8},
    {"RAND", eoRAND, Rand, dtFloat, 8},
    {"SIGN", eoSIGN, One, dtInteger, 4},
    {"SIN", eoSIN, One, dtFloat, 8},
    {"SQRT", eoSQRT, One, dtFloat, 8},
    {"TAN", eoTAN, One, dtFloat, 8},
    {"TRUNCATE", eoTRUNCATE, OptionalPrimary, 0, 0, "TO"},
    {"TRUNC", eoTRUNCATE, OptionalPrimary, 0, 0, "TO"},
    {"IF", eoIF, Conditional, 0, 0, "THEN", "ELSE"},
    {"IFNULL", eoIFNULL, Conditional, 0, 0, "THEN", "ELSE"},
    {"NULLIF", eoNULLIF, NullIf},
    {"CASE", eoCASE, Case},
    {"COALESCE", eoCOALESCE, List},
    {"TEXTSEARCH", eoTEXTSEARCH, SumThenPrimary, dtBoolean, 0, "IN"},
    {"TEXTOCCURS", eoTEXTOCCURS, SumThenPrimary, dtWord, 0, "IN"},
    {"LASTAUTOINC", eoLASTAUTOINC, Primary, dtInteger, 4},
    {"IDENT_CURRENT", eoIDENTCURRENT, Primary, dtInteger, 4},
    {"CURRENT_DATE", eoCURDATE, Nothing, dtDate, 4},
    {"CURRENT_TIME", eoCURTIME, Nothing, dtTime, 4},
    {"CURRENT_TIMESTAMP", eoCURTIMESTAMP, Nothing, dtTimestamp, 8},
    {"CURRENT_GUID", eoCURGUID, Nothing, dtString, 39},
    {"TRUE", eoNOTDEFINED, True},
    {"FALSE", eoNOTDEFINED, False},
    {"NULL", eoNOTDEFINED, Null},
};

// Each index is added to eoEXTRACTYEAR, so the order must match that of the operators, and the
// number of parts must match the 10 in Function's search.
constexpr std::string_view EXTRACT_PARTS[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                              "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};

// The whole word must match, so the order of the rows does not matter while no word is listed
// twice. Aggregates are not in this table, so null only means that the word has no row here.
const TFunctionWord* FindFunctionWord(std::string_view Word) {
  for (const TFunctionWord& entry : FUNCTION_WORDS) {
    if (zplat::CompareNoCase(Word, entry.Word) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

// Lets LEFT(s FOR 3) and LEFT(s, 3) parse alike; the error names both choices, as in "FOR or ,".
// Word must not be null, since a string is built from it.
void TExpressionGrammar::SkipSeparator(const char* Word) {
  if (!P.CheckTokenSymbol(Word) && !P.CheckToken(',')) {
    P.ExpectedExpressionError(std::string(Word) + " or ,", false);
  }
  P.NextToken();
}

// A word that is no function gives an empty tree with no token read, so the caller still stands at
// that word. CASE and the constants return early; the other words share one path: node, opening
// parenthesis, operands by form, closing parenthesis.
TSubTree TExpressionGrammar::Function(const std::string& Word, TParseOptions Options) {
  const TExpOperator aggregate = AggregateOperator(Word);
  // One row serves all the aggregates, since their operator comes from AggregateOperator; its data
  // type stays 0.
  static constexpr TFunctionWord AGGREGATE_WORD{"", eoNOTDEFINED, Aggregate};
  const TFunctionWord* entry = aggregate != eoNOTDEFINED ? &AGGREGATE_WORD : FindFunctionWord(Word);
  if (entry == nullptr) return {};
  if (entry->Form == Aggregate && !Options.Contains(pmAllowAggregates)) {
    P.InvalidExpressionError(false);
  }
  if (entry->Form == Case) return CaseForm(Options);

  // Set before any node is made and before NextToken, so that the node carries the function word's
  // text and position and not those of an operand.
  P.MarkSaveToken();
  if (entry->Form == True || entry->Form == False) {
    uint8_t value[2] = {};
    PutNativeValue(value, NormalizeBoolean(entry->Form == True ? 0xFFFF : 0));
    TSubTree constant = NewConstant(dtBoolean, value, 2);
    P.NextToken();
    return constant;
  }
  if (entry->Form == Null) {
    TSubTree constant = NewNode(etCONST, eoNOTDEFINED);
    constant->SetIsNull(true);
    P.NextToken();
    return constant;
  }

  // For TRIM and EXTRACT this operator is provisional: their branches may replace it once the
  // keyword inside the parentheses is known.
  TSubTree node = NewNode(etFUNC, aggregate != eoNOTDEFINED ? aggregate : entry->Op);
  node->SetDataType(entry->DataType);
  node->SetDataSize(entry->DataSize);
  P.NextToken();
  // CURRENT_DATE or RAND without parentheses is complete here. PI() is read too, but PI(1) fails
  // at the closing check, as the form Nothing reads no operand.
  if ((entry->Form == Nothing || entry->Form == Rand) && !P.CheckToken('(')) return node;
  P.ErrorIfNotToken('(');
  TParseGroupGuard group(P);
  P.NextToken();

  // Leave to write * is not passed on to the operands, so what COUNT grants its own operand is
  // dropped again by a function nested in it, as in COUNT(UPPER(x)).
  const TParseOptions operands = Options - pmAllowAllFields;
  switch (entry->Form) {
    case Aggregate:
      AddArgument(node, Level5(aggregate == eoCOUNT ? Options + pmAllowAllFields : operands));
      if (aggregate == eoLIST && P.SkipToken(',')) AddArgument(node, Level5(operands));
      break;
    case One:
      AddArgument(node, Level5(operands));
      break;
    case Two:
    case SumThenPrimary:
      AddArgument(node, Level5(operands));
      SkipSeparator(entry->Word1);
      AddArgument(node, entry->Form == Two ? Level5(operands) : Level8(operands));
      break;
    case TwoComma:
      AddArgument(node, Level5(operands));
      P.ErrorIfNotSkipToken(',');
      AddArgument(node, Level5(operands));
      break;
    case OptionalPrimary:
      AddArgument(node, Level5(operands));
      // ROUND(x) keeps one argument while ROUND(x TO 2) and ROUND(x, 2) get two, so code that uses
      // the node must look at the argument count.
      if (P.CheckTokenSymbol(entry->Word1) || P.CheckToken(',')) {
        P.NextToken();
        AddArgument(node, Level8(operands));
      }
      break;
    case Substring:
      AddArgument(node, Level5(operands));
      SkipSeparator(entry->Word1);
      AddArgument(node, Level5(operands));
      // Without a length the node has two arguments instead of three.
      if (P.CheckTokenSymbol(entry->Word2) || P.CheckToken(',')) {
        P.NextToken();
        AddArgument(node, Level5(operands));
      }
      break;
    case Three:
      AddArgument(node, Level5(operands));
      SkipSeparator(entry->Word1);
      AddArgument(node, Level5(operands));
      SkipSeparator(entry->Word2);
      AddArgument(node, Level5(operands));
      break;
    case Conditional: {
      // IF's operands are conditions: they keep the options and may be predicates.
      const TParseOptions conditions =
          entry->Op == eoIF ? Options + pmAllowExtPredicates : operands;
      AddArgument(node, Level1(conditions));
      SkipSeparator(entry->Word1);
      AddArgument(node, Level1(conditions));
      SkipSeparator(entry->Word2);
      AddArgument(node, Level1(conditions));
      break;
    }
    case NullIf:
      AddArgument(node, Level1(operands));
      if (!P.CheckToken(',')) P.ExpectedExpressionError(",", false);
      P.NextToken();
      AddArgument(node, Level1(operands));
      break;
    case List:
      do {
        AddArgument(node, Level1(operands));
      } while (P.SkipToken(','));
      break;
    case Cast: {
      AddArgument(node, Level1(operands));
      SkipSeparator(entry->Word1);
      int32_t depth = 0;
      // Puts the type on the CAST node itself and any length and scale into arguments 1 and 2,
      // after the value in argument 0. With IgnoreMissing false a missing type is an error, so the
      // result is not checked.
      DataType(*node.Get(), operands, false, depth);
      // DataType stores its arguments without AddArgument, so their depth is brought in here: a
      // length of depth 1 makes the node at least 2 deep, and a greater depth from the value is
      // kept.
      node.SetDepth(std::max(node.Depth(), depth + 1));
      break;
    }
    // TRIM(BOTH 'x' FROM s) puts the characters to remove in argument 0 and the text in argument
    // 1. One of the three words is required; BOTH leaves the table's eoTRIMBOTH in place.
    case Trim: {
      if (P.CheckTokenSymbol("LEADING")) {
        node->SetTokenOperator(eoTRIMLEADING);
      } else if (P.CheckTokenSymbol("TRAILING")) {
        node->SetTokenOperator(eoTRIMTRAILING);
      } else if (!P.CheckTokenSymbol("BOTH")) {
        P.ExpectedExpressionError("LEADING, TRAILING, or BOTH", false);
      }
      P.NextToken();
      AddArgument(node, Level8(operands));
      SkipSeparator(entry->Word1);
      AddArgument(node, Level5(operands));
      break;
    }
    case TrimBlanks: {
      // The characters to remove: a made constant of one blank, at the function word.
      TSubTree blank = NewConstant(dtString, " ", 2);
      // The mark still stands at the function word, so a literal cut from there would be source
      // text and not the blank. The size of 2 above counts the blank and its ending zero byte.
      blank->SetTokenLiteral(" ");
      AddArgument(node, std::move(blank));
      AddArgument(node, Level5(operands));
      break;
    }
    case Extract: {
      int part = 0;
      while (part < 10 && !P.CheckTokenSymbol(EXTRACT_PARTS[part])) ++part;
      if (part == 10) {
        P.ExpectedExpressionError(
            "YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND",
            false);
      }
      // HOUR is found at index 6 and becomes eoEXTRACTYEAR + 6, replacing the operator from the
      // table.
      node->SetTokenOperator(static_cast<TExpOperator>(eoEXTRACTYEAR + part));
      P.NextToken();
      SkipSeparator(entry->Word1);
      AddArgument(node, Level5(operands));
      break;
    }
    case Rand:
      if (P.CheckToken(')')) break;
      // RANGE is optional and leaves no trace in the node: RAND(RANGE 10) and RAND(10) both get
      // one argument, and RAND() gets none.
      if (P.CheckTokenSymbol("RANGE")) P.NextToken();
      AddArgument(node, Level5(operands));
      break;
    case Primary:
      AddArgument(node, Level8(operands));
      break;
    default:  // Nothing
      break;
  }
  // Surplus operands are caught here: in UPPER(a, b) the operand ends at the comma, which is not
  // the closing parenthesis.
  P.ErrorIfNotSkipToken(')');
  return node;
}

}  // namespace zeltim
