// What the grammar's tests share: the two owners of a parser (a cursor's filter, an SQL
// statement with its query), a run that parses one text and answers its tree or its error,
// and a compact printed form of trees that shows kinds, operators, names and values.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim::test {

// A grammar message as its owner words it: "%C" stands for the owner's context words.
inline std::string WithContext(std::string Message, const char* Context) {
  const size_t at = Message.find("%C");
  // A message without "%C" comes back unchanged, and only the first "%C" is replaced. For example
  // "Missing ) in %C" with the filter's words becomes "Missing ) in filter expression".
  if (at != std::string::npos) Message.replace(at, 2, Context);
  return Message;
}

// Operator names of the printed form; unary signs are "neg" and "pos".
inline const char* OperatorName(TExpOperator Op, TExpTokenType Kind) {
  // The operator's number is the index, so the names must stand in the order of TExpOperator. A
  // new operator needs its name at the same place: a name put elsewhere shifts the ones after it,
  // and a missing one leaves a null pointer at the end of the table, which Show cannot turn into a
  // string.
  static const char* const NAMES[EXP_OPERATOR_COUNT] = {"?op",
                                                        "ISBLANK",
                                                        "NOTBLANK",
                                                        "=",
                                                        "<>",
                                                        ">",
                                                        "<",
                                                        ">=",
                                                        "<=",
                                                        "NOT",
                                                        "AND",
                                                        "OR",
                                                        "TUPLE",
                                                        "FIELD",
                                                        "CONST",
                                                        "neg",
                                                        "pos",
                                                        "+",
                                                        "-",
                                                        "*",
                                                        "/",
                                                        "SUM",
                                                        "RUNSUM",
                                                        "COUNT",
                                                        "MIN",
                                                        "MAX",
                                                        "AVG",
                                                        "STDDEV",
                                                        "LIKE",
                                                        "IN",
                                                        "SUBIN",
                                                        "UPPER",
                                                        "LOWER",
                                                        "BETWEEN",
                                                        "NOTBETWEEN",
                                                        "NOTLIKE",
                                                        "NOTIN",
                                                        "NOTSUBIN",
                                                        "SUBSTRING",
                                                        "REPLACE",
                                                        "POS",
                                                        "OCCURS",
                                                        "TRIMLEADING",
                                                        "TRIMTRAILING",
                                                        "TRIMBOTH",
                                                        "LENGTH",
                                                        "LEFT",
                                                        "RIGHT",
                                                        "REPEAT",
                                                        "CONCAT",
                                                        "CAST",
                                                        "YEAR",
                                                        "MONTH",
                                                        "WEEK",
                                                        "DAY",
                                                        "DAYOFWEEK",
                                                        "DAYOFYEAR",
                                                        "HOUR",
                                                        "MINUTE",
                                                        "SECOND",
                                                        "MSECOND",
                                                        "MSECSYEARS",
                                                        "MSECSDAYS",
                                                        "MSECSHOURS",
                                                        "MSECSMINS",
                                                        "MSECSSECS",
                                                        "MSECSMSECS",
                                                        "IF",
                                                        "COALESCE",
                                                        "IFNULL",
                                                        "ABS",
                                                        "ROUND",
                                                        "MOD",
                                                        "ACOS",
                                                        "ASIN",
                                                        "ATAN",
                                                        "ATAN2",
                                                        "CEILING",
                                                        "COS",
                                                        "COT",
                                                        "DEGREES",
                                                        "EXP",
                                                        "FLOOR",
                                                        "LOG",
                                                        "LOG10",
                                                        "PI",
                                                        "POWER",
                                                        "RADIANS",
                                                        "RAND",
                                                        "SIGN",
                                                        "SIN",
                                                        "SQRT",
                                                        "TAN",
                                                        "TRUNCATE",
                                                        "TEXTSEARCH",
                                                        "TEXTOCCURS",
                                                        "LASTAUTOINC",
                                                        "IDENTCURRENT",
                                                        "CUSTOM",
                                                        "CURDATE",
                                                        "CURTIME",
                                                        "CURTIMESTAMP",
                                                        "CURGUID",
                                                        "SUBEXISTS",
                                                        "NOTSUBEXISTS",
                                                        "NULLIF",
                                                        "CASE",
                                                        "WHENS",
                                                        "RESULTS",
                                                        "LIST"};
  (void)Kind;
  // A number at or past the end of the table prints as "?op", the same as entry 0.
  return Op < EXP_OPERATOR_COUNT ? NAMES[Op] : "?op";
}

// The data type decides how the value's bytes are read. The suffixes keep equal numbers of
// different types apart: 5 is a 32-bit integer, 5L a 64-bit one and 5f a double, so a test notices
// when a literal gets the wrong type.
inline std::string ShowConstant(const TExpToken& Node) {
  const uint8_t* value = Node.Value();
  switch (Node.DataType()) {
    case 0:
      // Both a parameter marker and NULL have no type, and only the literal tells them apart.
      // Whatever is not "?" prints as NULL, including the NULL of IS NULL, whose literal is empty.
      return Node.TokenLiteral() == "?" ? "?" : "NULL";
    case 1:
      // Null is tested first because '' counts as null in this grammar. Other strings are read up
      // to their zero byte and printed without doubling quotes, so the source 'It''s' shows as
      // 'It's'.
      return Node.IsNull() ? "''" : "'" + std::string(reinterpret_cast<const char*>(value)) + "'";
    case 4:
      // Booleans are stored in two bytes, and any value but 0 counts as TRUE.
      return GetNativeValue<uint16_t>(value) != 0 ? "TRUE" : "FALSE";
    case 6:
      return std::to_string(GetNativeValue<int32_t>(value));
    case 18:
      return std::to_string(GetNativeValue<int64_t>(value)) + "L";
    case 7: {
      char text[32];
      // to_chars gives the shortest digits that read back as the same double, independent of the
      // locale. That takes at most 24 characters, so the buffer of 32 is enough and the error code
      // is not looked at.
      auto end = std::to_chars(text, text + sizeof text, GetNativeValue<double>(value)).ptr;
      // to_chars writes no closing zero, so the string is built from the start and end pointers.
      return std::string(text, end) + "f";
    }
    default:
      // Types without a form of their own print their number, so an unexpected type is visible in
      // the mismatch.
      return "const" + std::to_string(Node.DataType());
  }
}

// (op left right) for operators, OP(arguments) for predicates and functions, the field's
// qualified name, a sub-select's text in braces, constants by type: 'text', 5, 5L, 1.5f,
// TRUE, NULL, ? for a parameter marker; _ for an empty slot.
inline std::string Show(const TExpToken* Node) {
  // Ends the recursion at an empty slot and keeps the slot visible, so that a missing argument in
  // the middle of a list cannot be mistaken for a shorter list.
  if (Node == nullptr) return "_";
  const std::string op = OperatorName(Node->TokenOperator(), Node->TokenType());
  switch (Node->TokenType()) {
    case etFIELD:
      // A field node without a name is a sub-select, and its source text is printed instead.
      // Testing the name first keeps it from showing up as an empty string.
      if (Node->FieldName().empty()) return "{" + Node->TokenLiteral() + "}";
      return (Node->SourceAlias().empty() ? "" : Node->SourceAlias() + ".") + Node->FieldName();
    case etCONST:
      return ShowConstant(*Node);
    case etUNARY:
      // Signs and NOT keep their operand on the left, so the right side is not printed.
      return "(" + op + " " + Show(Node->LeftExpToken()) + ")";
    case etBINARY:
      return "(" + op + " " + Show(Node->LeftExpToken()) + " " + Show(Node->RightExpToken()) + ")";
    // The remaining kinds, predicates and functions, keep their operands in the argument list. No
    // arguments still print the brackets, as in "PI()".
    default: {
      std::string text = op + "(";
      for (int32_t i = 0; i < Node->ArgumentCount(); ++i) {
        // Arguments are joined by a comma without a blank, and the expected texts in the tests
        // must be written that way.
        text += (i > 0 ? "," : "") + Show(Node->GetArgumentExpToken(i));
      }
      return text + ")";
    }
  }
}

// The two set-ups the parser serves.
struct TParseSetUp {
  // The code the parser is told to raise; the error tests expect exactly this one back.
  uint16_t Code;
  // The words the parser puts at the end of its messages, which WithContext also puts in place of
  // "%C".
  const char* Context;
  bool Statement;  // an SQL statement owns the parser and a query is its context
};

inline constexpr TParseSetUp FILTER_SET_UP{ZELTIM_INVALIDFILTER, "filter expression", false};
inline constexpr TParseSetUp SQL_SET_UP{ZELTIM_SQLPARSE, "SQL statement", true};

// An error copied out of the exception. As it stands by default, with code 0 and an empty message,
// it means that the text parsed.
struct TParseError {
  uint16_t Code = 0;
  std::string Message;
  int32_t Line = 0, Column = 0;
};

// One owner with its parser; Parse loads a text and runs one parse routine on it.
class TParseRun {
 public:
  // The body runs after all members are built, so Parser() can already choose by FSetUp. Both
  // owners exist in each run, but only the parser of the chosen one is set up here.
  explicit TParseRun(const TParseSetUp& SetUp = SQL_SET_UP) : FSetUp(SetUp) {
    if (SetUp.Statement) {
      // The casts settle which kind of pointer is handed over: the query as a TQueryContext for a
      // statement, a plain void pointer for a filter.
      Parser().SetObjectContext(static_cast<TQueryContext*>(&FQuery));
    } else {
      Parser().SetObjectContext(static_cast<void*>(&FCursor));
    }
    Parser().SetErrorCode(SetUp.Code);
    // TParseError does not carry the table name, so the error checks do not depend on it.
    Parser().SetErrorTableName("Gelen");
    Parser().SetErrorContext(SetUp.Context);
  }

  TExpressionParser& Parser() {
    // The statement has a parser of its own and that one is used, so the SQL tests run on the
    // object that belongs to the statement; the filter's parser is a member of this run.
    return FSetUp.Statement ? FStatement.ExpressionParser() : FFilterParser;
  }
  TQueryStatement& Statement() { return FStatement; }
  TDataQuery& Query() { return FQuery; }

  // Loads Text (line 1, column 1) and parses it at Level (1 to 8).
  TExpToken* Parse(const std::string& Text, TParseOptions Options, int Level = 1) {
    // Loading a text does not make its first token current; NextToken does that, and the parse
    // routines start from the current token. The caller of Parse owns the returned tree and should
    // put it into a TExpTokenGuard at once, as Show and Error do.
    Parser().SetExpression(Text, 1, 1);
    Parser().NextToken();
    switch (Level) {
      case 2:
        return Parser().ParseExpression2(Options);
      case 3:
        return Parser().ParseExpression3(Options);
      case 4:
        return Parser().ParseExpression4(Options);
      case 5:
        return Parser().ParseExpression5(Options);
      case 6:
        return Parser().ParseExpression6(Options);
      case 7:
        return Parser().ParseExpression7(Options);
      case 8:
        return Parser().ParseExpression8(Options);
      default:
        // Level 1, the whole grammar with OR on top. A number outside 2 to 8 ends up here too.
        return Parser().ParseExpression1(Options);
    }
  }

  // The printed tree, or "error: " and the message.
  std::string Show(const std::string& Text, TParseOptions Options, int Level = 1) {
    try {
      TExpTokenGuard tree(Parse(Text, Options, Level));
      // The qualifier is needed: inside the class, the member Show hides the free function of the
      // same name.
      return test::Show(tree.Get());
    } catch (const EZELTIMEngineError& e) {
      // The message is returned as text and not thrown on, so a comparison fails with the parser's
      // reason in its output. Exceptions of other kinds are not caught and reach the test
      // framework.
      return "error: " + e.ErrorMessage();
    }
  }

  // The error the text raises; Code 0 when it parses.
  TParseError Error(const std::string& Text, TParseOptions Options, int Level = 1) {
    try {
      // The tree itself is not looked at; the guard is there to take charge of it when the text
      // parses.
      TExpTokenGuard tree(Parse(Text, Options, Level));
    } catch (const EZELTIMEngineError& e) {
      // The values are copied here because the exception object ends with the handler.
      return {e.ErrorCode(), e.ErrorMessage(), e.ErrorLine(), e.ErrorColumn()};
    }
    return {};
  }

 private:
  // A copy, so that the run does not depend on how long the set-up passed to it lives.
  TParseSetUp FSetUp;
  int FCursor = 0;  // stands for the cursor a filter belongs to
  // Built with the address of FCursor, which is therefore declared before it. Because of such
  // addresses a run has to stay where it was built and should not be copied.
  TExpressionParser FFilterParser{static_cast<void*>(&FCursor)};
  TQueryStatement FStatement;
  // Takes the address of FStatement and so must be declared after it: members are built in order
  // of declaration and destroyed in reverse, which means the query goes first and its statement
  // outlives it.
  TDataQuery FQuery{&FStatement};
};

// Every permission.
inline const TParseOptions ALL_OPTIONS{pmAllowAggregates, pmAllowAllFields,  pmAllowExtPredicates,
                                       pmAllowParameters, pmAllowSubSelects, pmAllowTableQualifier};

// The callback through which the engine asks for custom functions. It fills the array from index 0
// and reports how many entries it wrote; the objects made with new are handed over through the
// array and not kept here. The first and last parameters are part of the signature but not used.
inline void OfferTestFunctions(void*, uint16_t& Count, TFunctionDefinition** Definitions, int32_t) {
  auto* pair = new TFunctionDefinition;
  pair->SetName("PAIR");
  // The same type numbers as on tree nodes: 1 for strings here, 11 for timestamps below. The
  // parser gives this type to the call's node.
  pair->ResultType = 1;
  // Sets how many arguments the parser asks for, so "PAIR(a)" is an error. STAMP sets no count and
  // keeps the default.
  pair->ParamCount = 2;
  Definitions[0] = pair;
  auto* stamp = new TFunctionDefinition;
  stamp->SetName("STAMP");
  stamp->ResultType = 11;
  Definitions[1] = stamp;
  // Has to agree with the entries filled above, 0 and 1; adding a function means raising it too.
  Count = 2;
}

// Registers the custom functions the tests call with the engine object: PAIR of two
// parameters (String result), STAMP of none (Timestamp result).
inline void RegisterTestFunctions() {
  TDataEngine& engine = *GetDataEngine();
  // The engine object is shared by the tests of a program, so a second call finds PAIR and returns
  // without resetting it. PAIR stands for both functions, as they are offered together; a function
  // added later would not be noticed by this test alone.
  if (engine.GetFunctionDefinitionByName("PAIR") != nullptr) return;
  engine.Reset();
  // Set before Initialize, so that the engine already has the callback when it starts up. The null
  // pointer is the user data, which the callback ignores.
  engine.SetGetCustomFunctionsCallback(nullptr, OfferTestFunctions);
  engine.Initialize("zeltim.lck");
}

}  // namespace zeltim::test
