#include "engine/expr/tree/exp_token_text.h"

#include "engine/storage/text/data_type_text.h"

namespace zeltim {

namespace {

// The parser's precedence levels, lowest first: an operand whose node binds less tightly
// than its place asks for needs parentheses.
enum TTextLevel : int {
  OR_LEVEL = 1,
  AND_LEVEL = 2,
  NOT_LEVEL = 3,
  PREDICATE_LEVEL = 4,
  SUM_LEVEL = 5,
  PRODUCT_LEVEL = 6,
  SIGN_LEVEL = 7,
  PRIMARY_LEVEL = 8,
};

bool IsComparison(TExpOperator Op) { return Op >= eoEQ && Op <= eoLE; }

struct TOperandLevels {
  int Node;   // the level the node itself stands at
  int Left;   // the lowest level its left (or only) operand may have
  int Right;  // the same for its right operand
};

TOperandLevels BinaryLevels(TExpOperator Op) {
  if (Op == eoOR) return {OR_LEVEL, OR_LEVEL, AND_LEVEL};
  if (Op == eoAND) return {AND_LEVEL, AND_LEVEL, NOT_LEVEL};
  if (IsComparison(Op)) return {PREDICATE_LEVEL, SUM_LEVEL, SUM_LEVEL};
  if (Op == eoADD || Op == eoSUB) return {SUM_LEVEL, SUM_LEVEL, PRODUCT_LEVEL};
  if (Op == eoMUL || Op == eoDIV || Op == eoMOD) {
    return {PRODUCT_LEVEL, PRODUCT_LEVEL, SIGN_LEVEL};
  }
  // No parser path makes other binary nodes: keep every compound operand and the node
  // itself apart.
  return {OR_LEVEL, PRIMARY_LEVEL, PRIMARY_LEVEL};
}

bool IsSign(const TExpToken& ExpToken) {
  return ExpToken.TokenOperator() == eoMINUS || ExpToken.TokenOperator() == eoPLUS;
}

int NodeLevel(const TExpToken& ExpToken) {
  switch (ExpToken.TokenType()) {
    case etUNARY:
      return IsSign(ExpToken) ? SIGN_LEVEL : NOT_LEVEL;
    case etBINARY:
    case etCOMPARE:
      return BinaryLevels(ExpToken.TokenOperator()).Node;
    case etEXTBINARY:
      return PREDICATE_LEVEL;
    default:
      return PRIMARY_LEVEL;
  }
}

std::string Parenthesised(const std::string& Text) { return "(" + Text + ")"; }

// The operand's text, in parentheses when its node stands below MinLevel.
std::string OperandText(const TExpToken* Operand, int MinLevel) {
  std::string text = ExpTokensToText(Operand);
  if (Operand != nullptr && NodeLevel(*Operand) < MinLevel) return Parenthesised(text);
  return text;
}

// The lowest level a function's argument may have: the conditional forms and custom
// functions read whole expressions, a few places read a primary only, the rest a sum.
int ArgumentLevel(TExpOperator Op, int32_t Index) {
  switch (Op) {
    case eoIF:
    case eoIFNULL:
    case eoNULLIF:
    case eoCOALESCE:
    case eoCASE:
    case eoCASEOPTION:
    case eoCASERESULT:
    case eoCUSTOMFUNC:
      return OR_LEVEL;
    case eoCAST:
      return Index == 0 ? OR_LEVEL : SUM_LEVEL;
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH:
    case eoLASTAUTOINC:
    case eoIDENTCURRENT:
      return Index == 0 ? PRIMARY_LEVEL : SUM_LEVEL;
    case eoROUND:
    case eoTRUNCATE:
    case eoTEXTSEARCH:
    case eoTEXTOCCURS:
      return Index == 1 ? PRIMARY_LEVEL : SUM_LEVEL;
    default:
      return SUM_LEVEL;
  }
}

std::string UnaryText(const TExpToken& ExpToken) {
  const TExpToken* operand = ExpToken.LeftExpToken();
  if (!IsSign(ExpToken)) {
    return ExpToken.TokenLiteral() + " " + OperandText(operand, NOT_LEVEL + 1);
  }
  // The sign's literal carries only the operand's literal (-+ for -(a + b)): write the sign
  // before the operand's whole text. An operand text that starts with a sign itself is
  // kept apart, since a sign applies once and "--" would open a comment.
  std::string text = OperandText(operand, PRIMARY_LEVEL);
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text = Parenthesised(text);
  return (ExpToken.TokenOperator() == eoMINUS ? "-" : "+") + text;
}

std::string BinaryText(const TExpToken& ExpToken) {
  const TOperandLevels levels = BinaryLevels(ExpToken.TokenOperator());
  return OperandText(ExpToken.LeftExpToken(), levels.Left) + " " + ExpToken.TokenLiteral() + " " +
         OperandText(ExpToken.RightExpToken(), levels.Right);
}

std::string ExtBinaryText(const TExpToken& ExpToken) {
  const int32_t count = ExpToken.ArgumentCount();
  auto argument = [&](int32_t Index, int MinLevel) {
    return OperandText(ExpToken.GetArgumentExpToken(Index), MinLevel);
  };
  std::string text = argument(0, SUM_LEVEL) + " " + ExpToken.TokenLiteral();
  switch (ExpToken.TokenOperator()) {
    case eoLIKE:
    case eoNOTLIKE:
      // The escape character follows the pattern; it is a primary.
      for (int32_t i = 1; i < count; ++i)
        text += " " + argument(i, i == 1 ? SUM_LEVEL : PRIMARY_LEVEL);
      break;
    case eoSUBIN:
    case eoNOTSUBIN:
      // The sub-select node's literal is the query's text, which reads back in parentheses.
      for (int32_t i = 1; i < count; ++i) text += " " + Parenthesised(argument(i, OR_LEVEL));
      break;
    case eoIN:
    case eoNOTIN:
      text += " (";
      for (int32_t i = 1; i < count; ++i) {
        if (i > 1) text += " , ";
        text += argument(i, SUM_LEVEL);
      }
      text += ")";
      break;
    case eoBETWEEN:
    case eoNOTBETWEEN:
      if (count > 1) text += " " + argument(1, SUM_LEVEL);
      for (int32_t i = 2; i < count; ++i) text += " AND " + argument(i, SUM_LEVEL);
      break;
    default:
      break;
  }
  return text;
}

const char* TrimWord(TExpOperator Op) {
  switch (Op) {
    case eoTRIMLEADING:
      return "LEADING";
    case eoTRIMTRAILING:
      return "TRAILING";
    default:
      return "BOTH";
  }
}

constexpr const char* EXTRACT_WORDS[] = {"YEAR",      "MONTH", "WEEK",   "DAY",    "DAYOFWEEK",
                                         "DAYOFYEAR", "HOUR",  "MINUTE", "SECOND", "MSECOND"};

std::string FunctionText(const TExpToken& ExpToken) {
  const TExpOperator op = ExpToken.TokenOperator();
  auto argument = [&](int32_t Index) {
    return OperandText(ExpToken.GetArgumentExpToken(Index), ArgumentLevel(op, Index));
  };
  std::string text = ExpToken.TokenLiteral() + "(";
  if (op >= eoTRIMLEADING && op <= eoTRIMBOTH) {
    text += std::string(TrimWord(op)) + " " + argument(0) + "," + argument(1);
  } else if (op == eoCAST) {
    text += argument(0) + "," +
            DataTypeSQLText(ExpToken.DataType(), ExpToken.SubType(),
                            static_cast<uint16_t>(ExpToken.DataSize()), ExpToken.DataDecimals());
  } else if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND) {
    text += std::string(EXTRACT_WORDS[op - eoEXTRACTYEAR]) + "," + argument(0);
  } else {
    for (int32_t i = 0; i < ExpToken.ArgumentCount(); ++i) {
      if (i > 0) text += ",";
      text += argument(i);
    }
  }
  return text + ")";
}

}  // namespace

std::string ExpTokensToText(const TExpToken* ExpToken) {
  if (ExpToken == nullptr) return {};
  switch (ExpToken->TokenType()) {
    case etUNARY:
      return UnaryText(*ExpToken);
    case etBINARY:
    case etCOMPARE:
      return BinaryText(*ExpToken);
    case etEXTBINARY:
      return ExtBinaryText(*ExpToken);
    case etFUNC:
      return FunctionText(*ExpToken);
    default:
      return ExpToken->TokenLiteral();
  }
}

}  // namespace zeltim
