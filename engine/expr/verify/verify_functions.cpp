// The checks and result types of function nodes: aggregates, text, date-time and numeric
// functions, the conditional forms, CAST, and registered custom functions.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/expr/verify/type_rules.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/function_definition.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/values/native_text_conversion.h"

namespace zeltim {

namespace {

// Sets all four attributes together. A node can be verified more than once, and setting only some
// of them would leave values of the earlier pass beside the new type.
void SetResult(TExpToken* Node, uint8_t DataType, uint8_t SubType, int32_t DataSize,
               uint8_t DataDecimals) {
  Node->SetDataType(DataType);
  Node->SetSubType(SubType);
  Node->SetDataSize(DataSize);
  Node->SetDataDecimals(DataDecimals);
}

// For types whose size follows from the type alone; it also clears any subtype and decimals the
// node had.
void SetFixed(TExpToken* Node, uint8_t DataType) {
  SetResult(Node, DataType, stNone, FixedDataSize(DataType), 0);
}

// "As argument n": its type (a BLOB as a memo), subtype and size.
void SetAsArgument(TExpToken* Node, const TExpToken* Argument) {
  // A missing argument leaves the node's type as it was, so callers need no null test of their
  // own.
  if (Argument == nullptr) return;
  if (Argument->DataType() == dtBlob) {
    SetResult(Node, dtBlob, stMemo, Argument->DataSize(), 0);
  } else {
    SetResult(Node, Argument->DataType(), Argument->SubType(), Argument->DataSize(), 0);
  }
}

// Unlike SetAsArgument this keeps the decimals and a BLOB's own subtype. It serves results that
// are a value of the argument itself, such as MIN, ABS or ROUND.
void SetAllOf(TExpToken* Node, const TExpToken* Argument) {
  if (Argument == nullptr) return;
  SetResult(Node, Argument->DataType(), Argument->SubType(), Argument->DataSize(),
            Argument->DataDecimals());
}

// SUM, RUNSUM and AVG widen small integers so that the total fits.
void SetSumResult(TExpToken* Node, const TExpToken* Argument) {
  // Type 0 stands for both a missing argument and one whose type is still unknown; either makes
  // the total a Float.
  const uint8_t type = Argument != nullptr ? Argument->DataType() : 0;
  if (type == dtSmallInt || type == dtWord) {
    SetFixed(Node, dtInteger);
  } else if (type == dtInteger) {
    SetFixed(Node, dtLargeInt);
  } else if (type == 0) {
    SetFixed(Node, dtFloat);
  } else {
    // LargeInt, Float and BCD have nothing wider to go to and keep their type, subtype and
    // decimals. The date-time types that AVG admits also come through here, so the average of a
    // Date column is a Date.
    SetAllOf(Node, Argument);
  }
}

// A REPEAT count as the evaluator reads it: below 0 none, a LargeInt held to 32 bits.
int64_t RepeatCount(const TExpToken* Count) {
  if (Count->DataType() == dtLargeInt) {
    int64_t v;
    // The value is copied out because the byte buffer promises no alignment for a 64-bit read. A
    // count of -3 becomes 0 and 5000000000 becomes 2147483647, which also keeps the size computed
    // for REPEAT within 64 bits.
    std::memcpy(&v, Count->Value(), sizeof v);
    return std::clamp<int64_t>(v, 0, INT32_MAX);
  }
  return std::max<int64_t>(ValueAsInteger(Count->DataType(), Count->Value()), 0);
}

}  // namespace

// Each case verifies its arguments first, then checks their types, and only then derives the
// node's own result. The order matters because the checks and the result read types that verifying
// the argument settles. Arguments may be null throughout: the check helper skips them, and so do
// the SetAsArgument, SetAllOf and SetSumResult helpers.
void TExpressionVerifier::VerifyFunction(TExpToken* ExpToken) {
  const TExpOperator op = ExpToken->TokenOperator();
  const bool unknown = FAllowUnknownTypes;
  auto arg = [&](int32_t Index) { return VerifyArgument(ExpToken, Index); };
  // Checks a present argument with one of the named checks.
  auto check = [&](TExpToken* Argument, void (TExpressionVerifier::*Check)(TExpToken*, bool)) {
    if (Argument != nullptr) (this->*Check)(Argument, unknown);
  };
  using V = TExpressionVerifier;

  switch (op) {
    case eoSUM:
    case eoRUNSUM:
    case eoAVG: {
      TExpToken* a = arg(0);
      // AVG accepts date-time operands as well as numbers; SUM and RUNSUM accept numbers only.
      check(a, op == eoAVG ? &V::CheckNumericDateTimeTypes : &V::CheckNumericTypes);
      SetSumResult(ExpToken, a);
      break;
    }
    case eoCOUNT:
      // Any type can be counted, so the argument is verified but not checked, and its type has no
      // influence on the result.
      arg(0);
      SetFixed(ExpToken, dtInteger);
      break;
    case eoMIN:
    case eoMAX: {
      TExpToken* a = arg(0);
      check(a, &V::CheckStringNumericDateTimeTypes);
      if (a == nullptr || a->DataType() == 0) {
        SetFixed(ExpToken, dtFloat);
      } else {
        SetAllOf(ExpToken, a);
        // The smallest or largest of an auto-increment column is an ordinary number. Other
        // subtypes, such as currency, stay with the result.
        if (a->SubType() == stAutoInc) ExpToken->SetSubType(stNone);
      }
      break;
    }
    case eoSTDDEV:
      check(arg(0), &V::CheckNumericTypes);
      SetFixed(ExpToken, dtFloat);
      break;
    case eoLIST: {
      check(arg(0), &V::CheckStringTypes);
      check(arg(1), &V::CheckStringTypes);
      // Only the type and subtype are set; size and decimals stay as the node already had them.
      ExpToken->SetDataType(dtBlob);
      ExpToken->SetSubType(stMemo);
      break;
    }
    case eoUPPER:
    case eoLOWER: {
      TExpToken* a = arg(0);
      check(a, &V::CheckStringTypes);
      SetAsArgument(ExpToken, a);
      break;
    }
    case eoSUBSTRING: {
      TExpToken* a = arg(0);
      TExpToken* from = arg(1);
      TExpToken* count = arg(2);
      check(a, &V::CheckStringTypes);
      check(from, &V::CheckIntegerTypes);
      check(count, &V::CheckIntegerTypes);
      SetAsArgument(ExpToken, a);
      break;
    }
    case eoREPLACE: {
      TExpToken* a = arg(0);
      TExpToken* b = arg(1);
      TExpToken* c = arg(2);
      for (TExpToken* t : {a, b, c}) check(t, &V::CheckStringTypes);
      // The result follows argument 2 here, not argument 0 as it does for SUBSTRING or LEFT.
      SetAsArgument(ExpToken, c);
      break;
    }
    case eoPOS:
    case eoOCCURS:
    case eoLENGTH: {
      TExpToken* a = arg(0);
      // LENGTH has a single operand; the null in b makes the second check do nothing.
      TExpToken* b = op == eoLENGTH ? nullptr : arg(1);
      check(a, &V::CheckStringTypes);
      check(b, &V::CheckStringTypes);
      SetFixed(ExpToken, dtInteger);
      break;
    }
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
    case eoTRIMBOTH: {
      TExpToken* character = arg(0);
      TExpToken* text = arg(1);
      // The character to trim is read before evaluation: only a constant has it then.
      if (character != nullptr) CheckConstantTokenType(character);
      check(character, &V::CheckStringTypes);
      check(text, &V::CheckStringTypes);
      SetAsArgument(ExpToken, text);
      break;
    }
    case eoLEFT:
    case eoRIGHT:
    case eoREPEAT: {
      TExpToken* a = arg(0);
      TExpToken* n = arg(1);
      check(a, &V::CheckStringTypes);
      check(n, &V::CheckIntegerTypes);
      SetAsArgument(ExpToken, a);
      // Only a constant count is known before evaluation. For any other count the node keeps
      // argument 0's size, set just above.
      if (op == eoREPEAT && a != nullptr && n != nullptr && n->TokenType() == etCONST &&
          n->Value() != nullptr) {
        // The data size includes the terminating zero, which is taken off before multiplying and
        // added once at the end. Size 11 repeated 3 times gives 10 * 3 + 1 = 31, and a count of 0
        // gives 1, the terminator alone. Both factors stay within 32 bits, so the 64-bit product
        // cannot overflow.
        const int64_t size = (int64_t{a->DataSize()} - 1) * RepeatCount(n) + 1;
        // A size past what a row may compute is never allocated (evaluation raises the
        // out-of-memory error instead); the node keeps argument 0's size.
        if (size >= 1 && size <= MAX_COMPUTED_TEXT_SIZE) {
          ExpToken->SetDataSize(static_cast<int32_t>(size));
        }
      }
      break;
    }
    case eoCONCAT: {
      TExpToken* a = arg(0);
      TExpToken* b = arg(1);
      check(a, &V::CheckStringTypes);
      check(b, &V::CheckStringTypes);
      // Without both operands there is no pair to look up, and the node keeps its previous type.
      if (a == nullptr || b == nullptr) break;
      // Uses the rules of the + operator, so that CONCAT and + give the same type and subtype for
      // the same operands.
      ExpToken->SetDataType(ResultDataType(eoADD, a->DataType(), b->DataType()));
      ExpToken->SetSubType(
          ResultSubType(eoADD, a->DataType(), a->SubType(), b->DataType(), b->SubType()));
      ExpToken->SetDataSize(JoinedTextSize(a->DataSize(), b->DataSize()));
      ExpToken->SetDataDecimals(0);
      break;
    }
    case eoCAST: {
      TExpToken* a = arg(0);
      // Sized first, so that a length out of range is named as such.
      VerifyDataTypeToken(ExpToken);
      // A NULL constant has no value to convert, so it may be cast to any target and skips the
      // source check.
      if (a != nullptr && !(a->TokenType() == etCONST && a->IsNull())) {
        CheckCastTypes(a, ExpToken, unknown);
      }
      TransformBooleanToken(ExpToken);
      break;
    }
    case eoEXTRACTYEAR:
    case eoEXTRACTMONTH:
    case eoEXTRACTWEEK:
    case eoEXTRACTDAY:
    case eoEXTRACTDAYOFWEEK:
    case eoEXTRACTDAYOFYEAR:
    case eoEXTRACTHOUR:
    case eoEXTRACTMINUTE:
    case eoEXTRACTSECOND:
    case eoEXTRACTMSECOND: {
      TExpToken* a = arg(0);
      // Only a constant holds its text before evaluation; any other String operand is
      // refused by the date-time check below.
      if (a != nullptr && a->TokenType() == etCONST && a->DataType() == dtString &&
          a->Value() != nullptr) {
        const std::span<uint8_t> buffer(a->Value(), static_cast<size_t>(a->ValueBufferSize()));
        bool converted = false;
        for (uint8_t type : {dtDate, dtTime, dtTimestamp}) {
          // Each attempt works on its own copy, so a failed conversion cannot spoil the text for
          // the next type. Date is tried first, then Time, then Timestamp, and the first that
          // succeeds decides the type.
          std::vector<uint8_t> copy(buffer.begin(), buffer.end());
          if (CanonicalTextToNativeDateTime(copy, type)) {
            // The native value replaces the text in the constant's own buffer, so the copy must
            // not come back longer than that buffer. The constant is then retyped, which lets it
            // pass the date-time check below as if it had been written as a date or time.
            std::copy(copy.begin(), copy.end(), buffer.begin());
            SetFixed(a, type);
            converted = true;
            break;
          }
        }
        if (!converted) ExpectedTypesError(a, DATE_TIME_TYPES, NO_SUBTYPE);
      }
      check(a, &V::CheckDateTimeTypes);
      SetFixed(ExpToken, dtInteger);
      break;
    }
    case eoMSECSYEARS:
    case eoMSECSDAYS:
    case eoMSECSHOURS:
    case eoMSECSMINS:
    case eoMSECSSECS:
    case eoMSECSMSECS:
      check(arg(0), &V::CheckNumericTypes);
      SetFixed(ExpToken, dtInteger);
      break;
    case eoIF:
      check(arg(0), &V::CheckBooleanTypes);
      for (int32_t i = 1; i < ExpToken->ArgumentCount(); ++i) arg(i);
      // Argument 0 is the condition and takes no part in matching the value types, so the
      // comparison starts at 1.
      CheckNonNullArguments("IF", 1, ExpToken);
      break;
    case eoCOALESCE:
      for (int32_t i = 0; i < ExpToken->ArgumentCount(); ++i) arg(i);
      CheckNonNullArguments("COALESCE", 0, ExpToken);
      break;
    case eoIFNULL:
      for (int32_t i = 0; i < ExpToken->ArgumentCount(); ++i) arg(i);
      // Starts at 1 like IF: argument 0 is verified, but left out of the matching of types.
      CheckNonNullArguments("IFNULL", 1, ExpToken);
      break;
    case eoNULLIF: {
      arg(0);
      arg(1);
      // Argument 2 is the node's own comparison result, not a value of the form: a second
      // verification (HAVING is verified twice) keeps the one made the first time.
      CheckNonNullArguments("NULLIF", 0, ExpToken, 2);
      TExpToken* compare = ExpToken->GetArgumentExpToken(2);
      if (compare == nullptr) {
        auto made = std::make_unique<TExpToken>();
        made->SetDataType(dtBoolean);
        // A Boolean is stored as a 16-bit value, hence two bytes.
        made->SetDataSize(2);
        made->SetLine(ExpToken->Line());
        made->SetColumn(ExpToken->Column());
        compare = made.get();
        // Ownership passes from the unique_ptr to the node here; compare stays as a plain pointer
        // to the same token.
        ExpToken->SetArgumentExpToken(2, made.release());
      }
      // This token is not passed through VerifyArgument, so its parent is set here, on a repeated
      // verification too.
      compare->SetUpperExpToken(ExpToken);
      break;
    }
    case eoCASE:
      arg(0);
      // The type is copied from argument 1, which the nested call verifies first. Reading it
      // before that would copy a type not yet settled.
      SetAllOf(ExpToken, arg(1));
      break;
    case eoCASEOPTION:
      for (int32_t i = 0; i < ExpToken->ArgumentCount(); ++i) check(arg(i), &V::CheckBooleanTypes);
      break;
    case eoCASERESULT:
      for (int32_t i = 0; i < ExpToken->ArgumentCount(); ++i) arg(i);
      CheckNonNullArguments("CASE..THEN", 0, ExpToken);
      break;
    case eoABS: {
      TExpToken* a = arg(0);
      check(a, &V::CheckNumericTypes);
      SetAllOf(ExpToken, a);
      break;
    }
    case eoROUND:
    case eoTRUNCATE: {
      TExpToken* a = arg(0);
      TExpToken* digits = arg(1);
      check(a, &V::CheckNumericTypes);
      check(digits, &V::CheckIntegerTypes);
      // The digits argument does not change the declared decimals; the result keeps those of the
      // value being rounded.
      SetAllOf(ExpToken, a);
      break;
    }
    case eoMOD: {
      TExpToken* a = arg(0);
      TExpToken* b = arg(1);
      check(a, &V::CheckIntegerTypes);
      check(b, &V::CheckIntegerTypes);
      if (a != nullptr && b != nullptr) {
        // The type comes from the rule for the operand pair, so a mixed pair such as SmallInt and
        // LargeInt is settled by the rule table and not by the left operand.
        SetFixed(ExpToken, ResultDataType(eoMOD, a->DataType(), b->DataType()));
      }
      break;
    }
    case eoACOS:
    case eoASIN:
    case eoATAN:
    case eoCOS:
    case eoCOT:
    case eoDEGREES:
    case eoEXP:
    case eoLOG:
    case eoLOG10:
    case eoRADIANS:
    case eoSIN:
    case eoSQRT:
    case eoTAN:
      check(arg(0), &V::CheckNumericTypes);
      SetFixed(ExpToken, dtFloat);
      break;
    case eoATAN2:
    case eoPOWER: {
      TExpToken* a = arg(0);
      TExpToken* b = arg(1);
      check(a, &V::CheckNumericTypes);
      check(b, &V::CheckNumericTypes);
      SetFixed(ExpToken, dtFloat);
      break;
    }
    case eoCEILING:
    case eoFLOOR:
      check(arg(0), &V::CheckNumericTypes);
      SetFixed(ExpToken, dtLargeInt);
      break;
    case eoPI:
      SetFixed(ExpToken, dtFloat);
      break;
    case eoRAND:
      // The argument may be absent, since the check passes over null.
      check(arg(0), &V::CheckIntegerTypes);
      SetFixed(ExpToken, dtFloat);
      break;
    case eoSIGN:
      check(arg(0), &V::CheckNumericTypes);
      SetFixed(ExpToken, dtInteger);
      break;
    case eoTEXTSEARCH:
    case eoTEXTOCCURS: {
      TExpToken* words = arg(0);
      TExpToken* column = arg(1);
      check(words, &V::CheckStringTypes);
      check(column, &V::CheckStringTypes);
      // The second operand has to be a column itself; an expression yielding text is refused even
      // though it passes the string check.
      if (column != nullptr) CheckFieldTokenType(column);
      SetFixed(ExpToken, op == eoTEXTSEARCH ? dtBoolean : dtInteger);
      if (op == eoTEXTSEARCH) TransformBooleanToken(ExpToken);
      break;
    }
    case eoLASTAUTOINC:
    case eoIDENTCURRENT: {
      TExpToken* table = arg(0);
      if (table != nullptr) {
        CheckStringTypes(table, unknown);
        // The table name has to be a constant because VerifyAutoIncTable reads its value now,
        // before anything is evaluated.
        CheckConstantTokenType(table);
      }
      SetFixed(ExpToken, dtInteger);
      VerifyAutoIncTable(ExpToken);
      break;
    }
    case eoCUSTOMFUNC:
      VerifyCustomFunction(ExpToken);
      TransformBooleanToken(ExpToken);
      break;
    default:
      break;
  }
  // Arguments a form does not verify still belong to it.
  for (TExpToken* argument : ExpToken->ArgumentExpTokens()) {
    if (argument != nullptr && argument->UpperExpToken() != ExpToken &&
        ExpToken->TokenType() == etFUNC) {
      argument->SetUpperExpToken(ExpToken);
    }
  }
}

// Binds the node to the table it names, once. A node that already has a data source returns early,
// so a second verification does not add the table again. Without a query to add it to, or without
// a name, the node stays unbound.
void TExpressionVerifier::VerifyAutoIncTable(TExpToken* ExpToken) {
  TExpToken* table = ExpToken->GetArgumentExpToken(0);
  if (ExpToken->DataSource() != nullptr || FFieldQuery == nullptr || table == nullptr ||
      table->Value() == nullptr) {
    return;
  }
  const char* name = reinterpret_cast<const char*>(table->Value());
  // The name ends at its first zero byte or, failing that, at the end of the buffer, so an
  // unterminated value is not read past its size.
  const std::string text(name, strnlen(name, static_cast<size_t>(table->ValueBufferSize())));
  ExpToken->SetDataSource(FFieldQuery->AddExtraTable(text));
}

void TExpressionVerifier::VerifyCustomFunction(TExpToken* ExpToken) {
  const TFunctionDefinition* definition =
      GetDataEngine()->GetFunctionDefinitionByName(ExpToken->TokenLiteral());
  // A definition registered anew with another parameter count is not the one the node was
  // parsed against: its arguments cannot be matched.
  if (definition == nullptr || definition->ParamCount != ExpToken->ArgumentCount()) return;
  for (int32_t i = 0; i < definition->ParamCount; ++i) {
    TExpToken* argument = VerifyArgument(ExpToken, i);
    if (argument == nullptr) continue;
    // The parameter plays the left operand through a temporary token that carries only its type
    // and subtype. It takes the argument's line and column so that a mismatch is reported where
    // the argument stands.
    TExpToken scratch;
    // Definitions lie flat in pairs of type and subtype: parameter 0 uses entries 0 and 1,
    // parameter 2 uses entries 4 and 5.
    scratch.SetDataType(definition->ParamDefinitions[2 * i]);
    scratch.SetSubType(definition->ParamDefinitions[2 * i + 1]);
    scratch.SetLine(argument->Line());
    scratch.SetColumn(argument->Column());
    CheckArgumentTypes(&scratch, argument, FAllowUnknownTypes);
  }
}

}  // namespace zeltim
