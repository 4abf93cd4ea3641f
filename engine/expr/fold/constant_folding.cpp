#include "engine/expr/fold/constant_folding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/fold/constant_conversion.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/fold/wildcard_patterns.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

// The width of the native value of a type that ConvertConstantValue writes.
int32_t NativeValueSize(uint8_t DataType) {
  switch (DataType) {
    case dtInteger:
    case dtDate:
      return 4;
    case dtFloat:
    case dtTimestamp:
    case dtLargeInt:
      return 8;
    case dtBCD:
      return int32_t(sizeof(TNativeBCD));
    default:
      return 2;
  }
}

bool IsComparisonOperator(TExpOperator Operator) { return Operator >= eoEQ && Operator <= eoLE; }

// A node with the source's attributes and position, no operands, no arguments, no parent.
TExpToken* CopyNode(const TExpToken& Source) {
  TExpTokenGuard copy(new TExpToken);
  copy->Copy(Source);
  copy->SetLeftExpToken(nullptr);
  copy->SetRightExpToken(nullptr);
  copy->ArgumentExpTokens().clear();
  copy->SetUpperExpToken(nullptr);
  copy->SetLine(Source.Line());
  copy->SetColumn(Source.Column());
  return copy.Release();
}

void LinkParents(TExpToken* Node, TExpToken* Parent) {
  if (Node == nullptr) return;
  Node->SetUpperExpToken(Parent);
  LinkParents(Node->LeftExpToken(), Node);
  LinkParents(Node->RightExpToken(), Node);
  for (TExpToken* argument : Node->ArgumentExpTokens()) LinkParents(argument, Node);
}

bool IsStringConstant(const TExpToken* Node) {
  return Node != nullptr && Node->TokenType() == etCONST && Node->DataType() == dtString &&
         !Node->IsNull();
}

// Makes a String constant hold exactly Text.
void CutText(TExpToken& Constant, const std::string& Text) {
  Constant.SetDataSize(int32_t(Text.size()) + 1);
  std::memcpy(Constant.Value(), Text.c_str(), Text.size() + 1);
}

TExpToken* BooleanConstant(bool Value) {
  auto* node = new TExpToken;
  node->SetTokenType(etCONST);
  node->SetTokenLiteral(Value ? "TRUE" : "FALSE");
  node->SetDataType(dtBoolean);
  node->SetDataSize(2);
  node->Value()[0] = Value ? 1 : 0;
  return node;
}

bool IsLikeNode(const TExpToken* Node) {
  return Node->TokenType() == etEXTBINARY &&
         (Node->TokenOperator() == eoLIKE || Node->TokenOperator() == eoNOTLIKE);
}

bool HoldsCaseSensitiveLike(const TExpToken* Node) {
  if (Node == nullptr) return false;
  if (IsLikeNode(Node) && !Node->CaseInsensitive()) return true;
  if (HoldsCaseSensitiveLike(Node->LeftExpToken()) ||
      HoldsCaseSensitiveLike(Node->RightExpToken())) {
    return true;
  }
  for (const TExpToken* argument : Node->ArgumentExpTokens()) {
    if (HoldsCaseSensitiveLike(argument)) return true;
  }
  return false;
}

void MarkLikeCaseInsensitive(TExpToken* Node) {
  if (Node == nullptr) return;
  if (IsLikeNode(Node)) Node->SetCaseInsensitive(true);
  MarkLikeCaseInsensitive(Node->LeftExpToken());
  MarkLikeCaseInsensitive(Node->RightExpToken());
  for (TExpToken* argument : Node->ArgumentExpTokens()) MarkLikeCaseInsensitive(argument);
}

class TFolder {
 public:
  TFolder(void* ClientData, pEvaluateFieldCallback FieldCallback, bool NoPartialMatch,
          bool CaseInsensitive, int32_t LocaleID)
      : FClientData(ClientData),
        FFieldCallback(FieldCallback),
        FNoPartialMatch(NoPartialMatch),
        FCaseInsensitive(CaseInsensitive),
        FLocaleID(LocaleID) {}

  // The prepared copy of a sub-tree that may hold fields.
  TExpToken* Prepare(TExpToken* Source) {
    if (Source == nullptr) return nullptr;
    switch (Source->TokenType()) {
      case etUNARY:
        if (!ContainsFieldToken(Source)) return Fold(*Source, *Source);
        return WithOperands(*Source, false);
      case etBINARY:
        if (IsComparisonOperator(Source->TokenOperator())) return PrepareComparison(*Source);
        return WithOperands(*Source, true);
      case etEXTBINARY:
        return PrepareExtended(*Source);
      case etFUNC:
        return PrepareFunction(*Source);
      default:
        // Fields, constants, and nodes with nothing to prepare (a NULLIF's scratch node, a
        // comparison of an earlier preparation) are copied as they are.
        return CopyExpTokens(Source);
    }
  }

 private:
  // Prepared when it holds a field, else folded to Reference (to itself without one).
  TExpToken* PrepareOrFold(TExpToken* Source, const TExpToken* Reference) {
    if (Source == nullptr) return nullptr;
    switch (Source->TokenType()) {
      case etNULL:
      case etTUPLE:
      case etCOMPARE:
        return Prepare(Source);
      default:
        break;
    }
    if (ContainsFieldToken(Source)) return Prepare(Source);
    return Fold(Reference != nullptr ? *Reference : *Source, *Source);
  }

  TExpToken* Fold(const TExpToken& Reference, TExpToken& Source) {
    if (FCaseInsensitive && HoldsCaseSensitiveLike(&Source)) {
      // A LIKE folded into a constant matches ignoring case too, as one evaluated per
      // record would: a marked copy of the sub-tree is folded, the source stays as it is.
      TExpTokenGuard marked(CopyExpTokens(&Source));
      LinkParents(marked.Get(), Source.UpperExpToken());
      MarkLikeCaseInsensitive(marked.Get());
      const TExpToken& reference = &Reference == &Source ? *marked.Get() : Reference;
      TExpToken* constant = EvaluateConstantExpToken(reference, *marked.Get(), nullptr, FLocaleID,
                                                     FFieldCallback, FClientData);
      // The deep copy starts at no position; the constant keeps the source's.
      constant->SetLine(Source.Line());
      constant->SetColumn(Source.Column());
      return constant;
    }
    return EvaluateConstantExpToken(Reference, Source, nullptr, FLocaleID, FFieldCallback,
                                    FClientData);
  }

  // A copy of a unary node over its prepared operand, or of an operator over operands each
  // prepared or folded to itself.
  TExpToken* WithOperands(TExpToken& Source, bool Binary) {
    TExpTokenGuard copy(CopyNode(Source));
    if (!Binary) {
      copy->SetLeftExpToken(Prepare(Source.LeftExpToken()));
      return copy.Release();
    }
    copy->SetLeftExpToken(PrepareOrFold(Source.LeftExpToken(), nullptr));
    copy->SetRightExpToken(PrepareOrFold(Source.RightExpToken(), nullptr));
    return copy.Release();
  }

  TExpToken* PrepareComparison(TExpToken& Source) {
    TExpToken* sourceLeft = Source.LeftExpToken();
    TExpTokenGuard copy(CopyNode(Source));
    // Both sides under the same case function: an index without case can serve it.
    if (IsCaseFunctionOfField(sourceLeft) && IsCaseFunctionToken(Source.RightExpToken()) &&
        sourceLeft->TokenOperator() == Source.RightExpToken()->TokenOperator()) {
      copy->SetCaseInsensitive(true);
    }
    copy->SetLeftExpToken(Prepare(sourceLeft));
    copy->SetRightExpToken(PrepareOrFold(Source.RightExpToken(), sourceLeft));
    const TExpOperator op = Source.TokenOperator();
    TExpToken* right = copy->RightExpToken();
    if ((op != eoEQ && op != eoNE) || !IsStringConstant(right)) return copy.Release();

    const TOperandText text(*right);
    const std::string_view pattern(text.Text(), text.Length());
    const bool trailing = IsTrailingWildcardPattern(pattern, '*', '\0');
    if (!trailing && !FCaseInsensitive) return copy.Release();
    copy->SetTokenType(etCOMPARE);
    copy->SetCaseInsensitive(FCaseInsensitive);
    copy->SetPartialLength(0);
    if (!trailing || FNoPartialMatch) return copy.Release();

    const std::string prefix = TrailingWildcardPrefix(pattern, '*', '\0');
    if (prefix.empty()) {
      // = '*' holds for every record, NULL fields included; <> '*' for none.
      TExpToken* left = copy->LeftExpToken();
      copy->SetLeftExpToken(nullptr);
      FreeExpTokens(left);
      copy->SetLeftExpToken(BooleanConstant(true));
      copy->SetRightExpToken(nullptr);
      FreeExpTokens(right);
      copy->SetRightExpToken(BooleanConstant(true));
      copy->SetTokenType(etBINARY);
      return copy.Release();
    }
    CutText(*right, prefix);
    copy->SetPartialLength(int32_t(prefix.size()));
    return copy.Release();
  }

  TExpToken* PrepareExtended(TExpToken& Source) {
    switch (Source.TokenOperator()) {
      case eoLIKE:
      case eoNOTLIKE:
        return PrepareLike(Source);
      case eoSUBIN:
      case eoNOTSUBIN: {
        TExpTokenGuard copy(CopyNode(Source));
        for (int32_t i = 0; i < Source.ArgumentCount(); ++i) {
          copy->SetArgumentExpToken(i, Prepare(Source.GetArgumentExpToken(i)));
        }
        return copy.Release();
      }
      default: {
        // IN and BETWEEN: every member meets the tested value.
        TExpTokenGuard copy(CopyNode(Source));
        TExpToken* tested = Source.GetArgumentExpToken(0);
        bool sameCaseFunction = IsCaseFunctionOfField(tested) && Source.ArgumentCount() > 1;
        copy->SetArgumentExpToken(0, Prepare(tested));
        for (int32_t i = 1; i < Source.ArgumentCount(); ++i) {
          TExpToken* member = Source.GetArgumentExpToken(i);
          sameCaseFunction = sameCaseFunction && IsCaseFunctionToken(member) &&
                             member->TokenOperator() == tested->TokenOperator();
          copy->SetArgumentExpToken(i, PrepareOrFold(member, tested));
        }
        if (sameCaseFunction) copy->SetCaseInsensitive(true);
        return copy.Release();
      }
    }
  }

  TExpToken* PrepareLike(TExpToken& Source) {
    TExpTokenGuard copy(CopyNode(Source));
    copy->SetCaseInsensitive(Source.CaseInsensitive() || FCaseInsensitive);
    TExpToken* tested = Source.GetArgumentExpToken(0);
    copy->SetArgumentExpToken(0, Prepare(tested));
    copy->SetArgumentExpToken(1, PrepareOrFold(Source.GetArgumentExpToken(1), tested));
    for (int32_t i = 2; i < Source.ArgumentCount(); ++i) {
      copy->SetArgumentExpToken(i, Prepare(Source.GetArgumentExpToken(i)));
    }

    // The escape is read before evaluation, so only a constant one is known here.
    const TExpToken* escapeToken = copy->GetArgumentExpToken(2);
    char escape = '\0';
    if (escapeToken != nullptr) {
      if (escapeToken->TokenType() != etCONST) return copy.Release();
      if (!escapeToken->IsNull() && escapeToken->DataSize() > 0) {
        escape = static_cast<char>(ValueBytes(*escapeToken)[0]);
      }
    }
    TExpToken* pattern = copy->GetArgumentExpToken(1);
    if (copy->GetArgumentExpToken(0) == nullptr || !IsStringConstant(pattern)) {
      return copy.Release();
    }
    const TOperandText text(*pattern);
    const std::string_view patternText(text.Text(), text.Length());
    if (patternText.find('_') != std::string_view::npos ||
        !IsTrailingWildcardPattern(patternText, '%', escape)) {
      return copy.Release();
    }

    // Tested value and literal prefix become the operands; the escape goes.
    const bool negated = Source.TokenOperator() == eoNOTLIKE;
    const std::string prefix = TrailingWildcardPrefix(patternText, '%', escape);
    std::vector<TExpToken*>& arguments = copy->ArgumentExpTokens();
    TExpToken* left = arguments[0];
    arguments[0] = nullptr;
    arguments[1] = nullptr;
    copy->SetLeftExpToken(left);
    copy->SetRightExpToken(pattern);
    for (TExpToken*& argument : arguments) FreeExpTokens(argument);
    arguments.clear();
    if (prefix.empty()) {
      // Every text is LIKE '%' but NULL is LIKE nothing: IS NOT NULL, and NOT LIKE '%' is
      // IS NULL.
      copy->SetTokenType(etBINARY);
      copy->SetTokenOperator(negated ? eoEQ : eoNE);
      copy->SetCaseInsensitive(false);
      pattern->SetIsNull(true);
      CutText(*pattern, "");
      return copy.Release();
    }
    copy->SetTokenType(etCOMPARE);
    copy->SetTokenOperator(negated ? eoNE : eoEQ);
    CutText(*pattern, prefix);
    copy->SetPartialLength(int32_t(prefix.size()));
    return copy.Release();
  }

  TExpToken* PrepareFunction(TExpToken& Source) {
    TExpTokenGuard copy(CopyNode(Source));
    for (int32_t i = 0; i < Source.ArgumentCount(); ++i) {
      TExpToken* argument = Source.GetArgumentExpToken(i);
      // A CASE's lists of conditions and results keep no value of their own: they are
      // copied and their members prepared or folded one by one.
      const bool list =
          argument != nullptr && argument->TokenType() == etFUNC &&
          (argument->TokenOperator() == eoCASEOPTION || argument->TokenOperator() == eoCASERESULT);
      copy->SetArgumentExpToken(
          i, list ? PrepareFunction(*argument) : PrepareOrFold(argument, nullptr));
    }
    return copy.Release();
  }

  void* FClientData;
  pEvaluateFieldCallback FFieldCallback;
  bool FNoPartialMatch;
  bool FCaseInsensitive;
  int32_t FLocaleID;
};

}  // namespace

TExpToken* CopyFoldedExpTokens(TExpToken* ExpToken, void* ClientData,
                               pEvaluateFieldCallback FieldCallback, bool NoPartialMatch,
                               bool CaseInsensitive, int32_t LocaleID) {
  if (ExpToken == nullptr) return nullptr;
  switch (ExpToken->TokenType()) {
    case etNULL:
    case etCOMPARE:
    case etTUPLE:
      return nullptr;
    default:
      break;
  }
  TFolder folder(ClientData, FieldCallback, NoPartialMatch, CaseInsensitive, LocaleID);
  TExpToken* copy = folder.Prepare(ExpToken);
  LinkParents(copy, nullptr);
  return copy;
}

TExpToken* EvaluateConstantExpToken(const TExpToken& Reference, TExpToken& SubTree,
                                    const void* RecordData, int32_t LocaleID,
                                    pEvaluateFieldCallback FieldCallback, void* ClientData) {
  TExpTokenGuard constant(new TExpToken);
  constant->SetTokenType(etCONST);
  constant->SetLine(SubTree.Line());
  constant->SetColumn(SubTree.Column());
  if (SubTree.TokenType() == etCONST) constant->SetTokenLiteral(SubTree.TokenLiteral());
  EvaluateExpression(SubTree, RecordData, ClientData, FieldCallback, LocaleID);
  constant->CopyValue(SubTree);
  constant->SetInvalidValue(false);

  const uint8_t type = constant->DataType();
  if (type == dtString || type == Reference.DataType()) return constant.Release();
  if (constant->IsNull()) {
    // A NULL text orders as the empty text, a NULL of any other type not at all: a NULL
    // that meets a text keeps its type, so orderings keep their answers.
    if (IsTextType(Reference.DataType())) return constant.Release();
    constant->SetDataType(Reference.DataType());
    constant->SetSubType(Reference.SubType());
    constant->SetDataSize(Reference.DataSize());
    constant->SetDataDecimals(Reference.DataDecimals());
    if (constant->DataSize() > 0) std::memset(constant->Value(), 0, size_t(constant->DataSize()));
    return constant.Release();
  }
  // Room for every fixed-size native value, a BCD image the largest.
  uint8_t converted[64] = {};
  bool invalid = false;
  if (!ConvertConstantValue(type, ValueBytes(*constant.Get()), Reference.DataType(), invalid,
                            converted, Reference.DataDecimals())) {
    return constant.Release();
  }
  if (invalid) {
    constant->SetInvalidValue(true);
    return constant.Release();
  }
  constant->SetDataType(Reference.DataType());
  constant->SetSubType(Reference.SubType());
  // Never narrower than the native value, even under a reference of a smaller size.
  constant->SetDataSize(std::max(Reference.DataSize(), NativeValueSize(Reference.DataType())));
  constant->SetDataDecimals(Reference.DataDecimals());
  std::memset(constant->Value(), 0, size_t(constant->DataSize()));
  std::memcpy(constant->Value(), converted, size_t(NativeValueSize(Reference.DataType())));
  return constant.Release();
}

}  // namespace zeltim
