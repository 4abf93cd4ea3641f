// A filter evaluated into its bitmap node by node: the nodes the grading marked as answerable
// from an index read key ranges, the rest are tested record by record. The right operand of
// an AND examines only the records its left operand left, so the cheapest operand, which the
// rewriting put on the left, decides how many records are read at all.
#include <span>
#include <vector>

#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/filter_node_shapes.h"
#include "engine/cursor/core/index_slot_restore.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

namespace {

bool IsComparison(TExpOperator Operator) { return Operator >= eoEQ && Operator <= eoLE; }

// A bitmap of the same size as Source with Source's bits.
void CopyBitmap(TDataBitmap& Target, const TDataBitmap& Source) {
  Target.Assign(Source);
  Target.WriteBitCount(Source.BitCount());
}

}  // namespace

void TFilter::Update(TExpOperator UpperOperator) {
  TDataBitmap& bitmap = FFilterBitmap;
  if (bitmap.BitCount() == 0) return;
  if (FIsCallbackFilter) {
    FDataCursor->ScanRecordsIntoBitmap(bitmap, nullptr, FCallbackFunction, FClientData,
                                       UpperOperator);
    return;
  }
  if (FFilterTokens == nullptr) return;
  if (UpperOperator != eoAND) {
    BuildBitmap(bitmap, FFilterTokens, UpperOperator);
    return;
  }
  // Index answers cover every record; the filter keeps only the candidates it was handed.
  TDataBitmap candidates;
  CopyBitmap(candidates, bitmap);
  BuildBitmap(bitmap, FFilterTokens, UpperOperator);
  bitmap.AndBits(candidates);
}

void TFilter::BuildBitmap(TDataBitmap& Bitmap, TExpToken* Node, TExpOperator UpperOperator) {
  if (Bitmap.BitCount() <= 0 || Node == nullptr) return;
  TDataCursor& cursor = *FDataCursor;
  if (!ContainsFieldToken(Node)) {
    // The same answer for every record: no record needs reading, only the deleted ones
    // dropping out.
    EvaluateExpression(*Node, nullptr, &cursor, &TDataCursor::EvaluateFieldToken, cursor.FLocaleID);
    if (!FilterResultPasses(*Node)) {
      Bitmap.ClearBits();
    } else if (UpperOperator != eoAND) {
      Bitmap.SetBits();
      cursor.RemoveDeletedFromBitmap(Bitmap);
    }
    return;
  }
  const auto scan = [&] {
    cursor.ScanRecordsIntoBitmap(Bitmap, Node, nullptr, nullptr, UpperOperator);
  };
  if (Node->OptimizeLevel() == olNone) {
    scan();
    return;
  }
  const TExpOperator op = Node->TokenOperator();
  switch (Node->TokenType()) {
    case etUNARY: {
      if (op != eoNOT && op != eoMINUS && op != eoPLUS) break;
      TDataBitmap operand;
      CopyBitmap(operand, Bitmap);
      BuildBitmap(operand, Node->LeftExpToken(), op == eoNOT ? eoNOT : UpperOperator);
      if (op == eoNOT) operand.NotBits();
      Bitmap.Assign(operand);
      if (op == eoNOT) cursor.RemoveDeletedFromBitmap(Bitmap);
      return;
    }
    case etBINARY:
      if (op == eoAND) {
        TDataBitmap left;
        CopyBitmap(left, Bitmap);
        BuildBitmap(left, Node->LeftExpToken(), eoAND);
        left.AndBits(Bitmap);
        TDataBitmap right;
        CopyBitmap(right, left);
        BuildBitmap(right, Node->RightExpToken(), eoAND);
        right.AndBits(left);
        Bitmap.Assign(right);
        return;
      }
      if (op == eoOR) {
        TDataBitmap left;
        CopyBitmap(left, Bitmap);
        BuildBitmap(left, Node->LeftExpToken(), eoOR);
        TDataBitmap right;
        right.WriteBitCount(Bitmap.BitCount());
        right.SetBits();
        BuildBitmap(right, Node->RightExpToken(), eoOR);
        right.OrBits(left);
        Bitmap.Assign(right);
        return;
      }
      if (IsComparison(op) && IndexIntoBitmap(Bitmap, *Node)) return;
      break;
    case etCOMPARE:
    case etEXTBINARY:
      if (IndexIntoBitmap(Bitmap, *Node)) return;
      break;
    default:
      break;
  }
  scan();
}

bool TFilter::IndexIntoBitmap(TDataBitmap& Bitmap, TExpToken& Node) {
  TDataCursor& cursor = *FDataCursor;
  const TExpOperator op = Node.TokenOperator();
  const bool caseInsensitive = Node.CaseInsensitive();
  TExpToken* field = nullptr;
  bool indexCaseInsensitive = caseInsensitive;
  // The compared constants: the node's own right operand or the arguments after the field,
  // borrowed rather than copied, since a reset filter answers here once per outer row.
  TExpToken* right = nullptr;
  std::span<TExpToken* const> constants;
  switch (Node.TokenType()) {
    case etBINARY:
      // A plain field compares with case; only UPPER or LOWER of it reads a case-insensitive
      // index.
      if (TExpToken* words = nullptr, *textField = nullptr;
          TextSearchTest(Node, words, textField)) {
        // The text index may have lost the field since the grading.
        if (!cursor.IsTextIndexField(textField->FieldNumber())) return false;
        const TOperandText text(*words);
        TextSearchIntoBitmap(Bitmap, textField->FieldNumber(), static_cast<int32_t>(text.Length()),
                             text.Text(), textField->FieldName());
        return true;
      }
      field = ComparedField(Node.LeftExpToken(), caseInsensitive);
      if (IsFieldToken(Node.LeftExpToken()) && caseInsensitive) field = nullptr;
      indexCaseInsensitive = !IsFieldToken(Node.LeftExpToken());
      right = Node.RightExpToken();
      constants = {&right, 1};
      break;
    case etCOMPARE:
      field = ComparedField(Node.LeftExpToken(), caseInsensitive);
      right = Node.RightExpToken();
      constants = {&right, 1};
      break;
    case etEXTBINARY: {
      const bool between = op == eoBETWEEN || op == eoNOTBETWEEN;
      if (!between && op != eoIN && op != eoNOTIN) return false;
      if (between ? Node.ArgumentCount() != 3 : Node.ArgumentCount() < 2) return false;
      field = ComparedField(Node.GetArgumentExpToken(0), caseInsensitive);
      constants = std::span<TExpToken* const>(Node.ArgumentExpTokens()).subspan(1);
      break;
    }
    default:
      return false;
  }
  if (field == nullptr) return false;
  for (const TExpToken* constant : constants) {
    if (!IsConstantToken(constant)) return false;
  }
  // The indexes may have changed since the grading: a node whose index is gone is tested
  // record by record, never answered from whichever index is current.
  TIndexSlotRestore restore(cursor);
  if (!cursor.ChangeToIndexForFields(field->FieldNumber(), indexCaseInsensitive, false)) {
    return false;
  }
  const int32_t used = cursor.PhysicalRecordsUsed();
  if (Bitmap.BitCount() < used) Bitmap.WriteBitCount(used);
  switch (Node.TokenType()) {
    case etBINARY:
      IndexCompareIntoBitmap(Bitmap, op, 0, constants[0], field);
      break;
    case etCOMPARE:
      IndexCompareIntoBitmap(Bitmap, op, Node.PartialLength(), constants[0], field);
      break;
    default:
      if (op == eoBETWEEN || op == eoNOTBETWEEN) {
        IndexBetweenIntoBitmap(Bitmap, op, constants[1], constants[0], field);
        break;
      }
      // IN takes the records equal to any element, NOT IN those unequal to every one.
      for (size_t i = 0; i < constants.size(); ++i) {
        TDataBitmap element;
        element.WriteBitCount(Bitmap.BitCount());
        IndexCompareIntoBitmap(element, op == eoIN ? eoEQ : eoNE, 0, constants[i], field);
        if (i == 0) {
          Bitmap.Assign(element);
        } else if (op == eoIN) {
          Bitmap.OrBits(element);
        } else {
          Bitmap.AndBits(element);
        }
      }
      break;
  }
  return true;
}

}  // namespace zeltim
