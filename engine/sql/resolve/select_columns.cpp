// Resolving a SELECT list: "*" expanded into the fields it stands for, the column count
// checked with the columns the result table adds, every column type-checked, tied to its
// source table, named and numbered, and the rules for aggregates, IN sub-selects and set
// operations checked.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// One more than the 512 characters a string column may hold; an empty string already has size 1.
// Byte columns have no such extra place.
constexpr int32_t MAX_STRING_COLUMN_SIZE = 513;
constexpr int32_t MAX_BYTES_COLUMN_SIZE = 512;

// True when the column is itself an aggregate call. A larger expression around such calls is
// recognised by IsAggregateExpression instead.
bool IsAggregateColumn(const TResultField& Column) {
  return Column.CalculationType() != TResultCalculation::rcNone;
}

// The place an error about a column is reported at.
const TExpToken& ColumnToken(const TResultField& Column) { return *Column.ExpressionTokens(); }

}  // namespace

// Inserts one column for each visible field of Table, starting at Position, and returns the
// position after the last one. The caller passes that on to the next table and then resumes its
// own loop there. A table without visible fields returns Position unchanged.
size_t TDataQuery::ExpandAllColumns(TSourceTable& Table, size_t Position, int32_t Line,
                                    int32_t Column) {
  TDataCursor& cursor = *Table.DataCursor();
  // Field positions start at 1, and a null definition marks the end of the table.
  for (uint16_t pos = 1;; ++pos) {
    const TFieldDefinition* field = cursor.GetPhysicalFieldDefinitionByPos(pos);
    if (field == nullptr) break;
    if (field->Hidden) continue;
    auto column = std::make_unique<TResultField>(this);
    auto* token = new TExpToken;
    column->SetExpressionTokens(token);
    token->SetTokenType(etFIELD);
    token->SetFieldName(field->FieldName);
    token->SetSourceAlias(Table.AliasName());
    // Names this query as the owner, so that the field callbacks search its tables when the new
    // column is verified.
    token->SetSourceObject(AsSourceObject());
    // All generated columns share the place of the "*", so an error on any of them points there.
    token->SetLine(Line);
    token->SetColumn(Column);
    column->SetExpressionLiteral(Table.AliasName() + "." + field->FieldName);
    column->SetAliasName(Table.AliasName());
    column->SetFieldName(field->FieldName);
    // An empty name leaves the naming to the later step, which makes it from the field and keeps
    // it unique.
    column->SetResultName("");
    FResultFields.insert(FResultFields.begin() + static_cast<std::ptrdiff_t>(Position),
                         std::move(column));
    ++Position;
  }
  return Position;
}

// The steps depend on their order: later ones read the types, numbers and names set by earlier
// ones, and the other clauses read them after that. The queries in FMergeQueries must have their
// own columns resolved already, because their result types are compared at the end.
void TDataQuery::ResolveSelectColumns() {
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  // 1. The hidden aggregate columns follow the visible ones.
  for (auto& hidden : FPendingHiddenFields) FResultFields.push_back(std::move(hidden));
  // The moves leave empty pointers in the list.
  FPendingHiddenFields.clear();

  // 2. "*" becomes the fields it stands for, at its own position.
  for (size_t i = 0; i < FResultFields.size();) {
    TResultField& column = *FResultFields[i];
    // COUNT(*) also has the field name "*", but it is one column and must not be expanded.
    if (column.FieldName() != "*" || IsAggregateColumn(column)) {
      ++i;
      continue;
    }
    const TExpToken& token = ColumnToken(column);
    if (!column.AutoResultName()) {
      verifier.GeneralError(token.Line(), token.Column(),
                            "Invalid use of column correlation name " + column.ResultName());
    }
    // Copied because the erase below destroys the column together with the token that holds its
    // place.
    const int32_t line = token.Line();
    const int32_t col = token.Column();
    std::vector<TSourceTable*> tables;
    if (!column.AliasName().empty()) {
      uint16_t fieldNum = 0;
      TSourceTable* table = FindSourceTable(column.AliasName(), "*", fieldNum, false);
      if (table == nullptr) {
        verifier.ExpectedExpressionError(column.ExpressionTokens(), "column name");
      }
      tables.push_back(table);
    } else {
      std::vector<TSourceTable*> ordered;
      // A bare "*" covers all source tables in their output order. The sort is stable, so tables
      // that compare equal stay in the order of FSourceTables.
      for (const auto& table : FSourceTables) ordered.push_back(table.get());
      std::stable_sort(ordered.begin(), ordered.end(), [](TSourceTable* A, TSourceTable* B) {
        return CompareSourceTablesByOutputOrder(A, B) < 0;
      });
      tables = ordered;
    }
    // For SELECT a, *, b with a three-field table, the "*" at index 1 is removed, the fields go to
    // 1 to 3, and i becomes 4, the new index of b. The inserted columns are thus not examined
    // again.
    FResultFields.erase(FResultFields.begin() + static_cast<std::ptrdiff_t>(i));
    for (TSourceTable* table : tables) i = ExpandAllColumns(*table, i, line, col);
  }

  // 3. The result table adds columns of its own: the count and sum behind each AVG and
  // STDDEV, and the mark of INTERSECT; its 1,024 slots hold them all.
  int32_t slots = 0;
  for (const auto& merge : FMergeQueries) {
    if (merge->MergeType() == TMergeType::mtIntersect ||
        merge->MergeType() == TMergeType::mtIntersectAll) {
      // Assigned and not added, since one mark column serves however many INTERSECT operands there
      // are.
      slots = 1;
    }
  }
  for (const auto& column : FResultFields) {
    // SELECT a, AVG(b), STDDEV(c) takes 1 + 2 + 3 = 6 slots, or 7 with an INTERSECT. Checking
    // inside the loop reports the error at the column that crosses the limit. Hidden columns take
    // slots too.
    slots += 1;
    if (column->CalculationType() == TResultCalculation::rcAvg) slots += 1;
    if (column->CalculationType() == TResultCalculation::rcStdDev) slots += 2;
    if (slots > MAX_QUERY_FIELDS) {
      const TExpToken& token = ColumnToken(*column);
      verifier.GeneralError(
          token.Line(), token.Column(),
          "Maximum number of columns (" + std::to_string(MAX_QUERY_FIELDS) + ") exceeded");
    }
  }

  // 4. Types.
  for (const auto& owned : FResultFields) {
    TResultField& column = *owned;
    TExpToken* tree = column.ExpressionTokens();
    if (tree == nullptr) continue;
    // The "*" of a COUNT(*) cannot be bound to a field, so verifying it would fail. CountAll is
    // set only in the next step, hence the additional test by name.
    if (column.CountAll() || (IsAggregateColumn(column) && column.FieldName() == "*")) continue;
    verifier.SetFieldCallback(static_cast<TQueryContext*>(this), &TDataQuery::VerifySelectField);
    verifier.VerifyExpression(tree, false, true);
    // Source types come from the aggregate's argument and result types from the whole call. For
    // COUNT(Name) the column keeps Name's type as its source type beside the type of the count.
    // Without an aggregate both are the same.
    const TExpToken* source = tree;
    if (IsAggregateToken(tree) && tree->GetArgumentExpToken(0) != nullptr) {
      source = tree->GetArgumentExpToken(0);
    }
    // The cap is applied before the narrowing to 16 bits; otherwise a size of 70000 would wrap to
    // 4464.
    auto capped = [](int32_t Size) {
      return static_cast<uint16_t>(Size > MAX_STRING_COLUMN_SIZE ? MAX_STRING_COLUMN_SIZE : Size);
    };
    column.SetDataType(source->DataType());
    column.SetSubType(source->SubType());
    column.SetDataSize(capped(source->DataSize()));
    column.SetDataDecimals(source->DataDecimals());
    column.SetResultDataType(tree->DataType());
    column.SetResultSubType(tree->SubType());
    column.SetResultDataSize(capped(tree->DataSize()));
    column.SetResultDataDecimals(tree->DataDecimals());
    // Either side is enough, so an aggregate that only reads a BLOB sets the flag as well.
    if (column.ResultDataType() == dtBlob || column.DataType() == dtBlob) {
      FHasBlobFields = true;
      if (column.IsExpression()) FHasBlobExpressions = true;
    }
    switch (source->DataType()) {
      case dtString:
        if (source->DataSize() <= 1) {
          // An empty string: room for 512 characters.
          column.SetDataSize(MAX_STRING_COLUMN_SIZE);
          // The result is widened only if it is a string too; a COUNT over an empty string keeps
          // the size of its count.
          if (column.ResultDataType() == dtString) column.SetResultDataSize(MAX_STRING_COLUMN_SIZE);
        }
        break;
      case dtBytes:
      case dtVarBytes:
        // Tests the size before capping. Unlike strings, which are cut to their limit, byte values
        // of 513 or more are refused.
        if (source->DataSize() > MAX_BYTES_COLUMN_SIZE) {
          verifier.GeneralError(tree->Line(), tree->Column(),
                                "Maximum field size (" + std::to_string(MAX_BYTES_COLUMN_SIZE) +
                                    ") exceeded for column expression " +
                                    column.ExpressionLiteral());
        }
        // A size of zero says nothing about the length, so the column gets the full 512 bytes.
        if (source->DataSize() == 0) {
          column.SetDataSize(MAX_BYTES_COLUMN_SIZE);
          column.SetResultDataSize(MAX_BYTES_COLUMN_SIZE);
        }
        break;
      default:
        // A bare NULL reaches this case when it has neither a string nor a byte type, and it gives
        // the result column no usable type.
        if (tree->TokenType() == etCONST && tree->IsNull()) {
          verifier.GeneralError(tree->Line(), tree->Column(), "Invalid column expression");
        }
        break;
    }
  }

  // 5. Source tables, names and numbers.
  for (size_t i = 0; i < FResultFields.size(); ++i) {
    TResultField& column = *FResultFields[i];
    // Numbers start at 1, so column n is at index n - 1, which is how the ORDER BY and GROUP BY
    // numbers are looked up.
    column.SetResultNum(static_cast<uint16_t>(i + 1));
    // Only a name written with AS counts as given; an automatic one is made anew below.
    const std::string given = column.AutoResultName() ? std::string() : column.ResultName();
    const TResultCalculation calculation = column.CalculationType();
    if (calculation == TResultCalculation::rcCount && column.FieldName() == "*") {
      column.SetCountAll(true);
      TSourceTable* table = FindSourceTableByAlias(column.AliasName());
      if (table == nullptr)
        verifier.ExpectedExpressionError(column.ExpressionTokens(), "column name");
      column.SetSourceTable(table);
      column.SetAliasName(table->AliasName());
      std::string first;
      // The column is tied to the table's first field so that it has a real field number. The
      // field's name is not used: the column is called "Count Of *".
      column.SetFieldNum(table->FindFirstFieldName(first));
      const std::string star = "*";
      // Set here because the type step skipped this column.
      column.SetResultDataType(dtInteger);
      column.SetResultName(AutoResultName(&star, given, calculation, i));
      FContainsCalcFields = true;
      continue;
    }
    uint16_t fieldNum = 0;
    // An expression passes an empty name, for which FindSourceTable returns the table of its
    // alias, or the first table when it has none. SELECT 1 + 2 therefore still gets a source
    // table.
    const std::string fieldName = column.IsExpression() ? std::string() : column.FieldName();
    TSourceTable* table = FindSourceTable(column.AliasName(), fieldName, fieldNum, true);
    if (table == nullptr)
      verifier.ExpectedExpressionError(column.ExpressionTokens(), "column name");
    column.SetSourceTable(table);
    column.SetAliasName(table->AliasName());
    if (!column.IsExpression()) column.SetFieldNum(fieldNum);
    const bool aggregate = IsAggregateColumn(column) || column.IsAggregateExpression();
    if (aggregate) {
      // An expression without a field outside an aggregate sets neither flag, so SELECT COUNT(*),
      // 'x' does not need a GROUP BY.
      FContainsCalcFields = true;
    } else if (!column.IsExpression() || ContainsNonAggregateField(column.ExpressionTokens())) {
      FContainsNonCalcFields = true;
    }
    column.SetResultName(
        AutoResultName(column.IsExpression() ? nullptr : &fieldName, given, calculation, i));
  }

  // 6. Aggregate expressions compute from their hidden columns' finished values.
  if (FHasAggregateCalcs) {
    for (const auto& column : FResultFields) {
      // Has to follow the naming and numbering above, as the references copy both from the hidden
      // columns.
      if (column->IsAggregateExpression()) ReplaceAggregatesByColumns(column->ExpressionTokens());
    }
    // The recorded tokens are no longer aggregate calls, so their addresses must not be matched
    // again.
    FHiddenAggregateCalls.clear();
  }

  // 7. Aggregates beside plain columns need GROUP BY.
  if (FContainsCalcFields && FContainsNonCalcFields && FGroupByFields.empty()) {
    for (const auto& column : FResultFields) {
      if (IsAggregateColumn(*column) || column->IsAggregateExpression()) {
        const TExpToken& token = ColumnToken(*column);
        verifier.GeneralError(
            token.Line(), token.Column(),
            "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing");
      }
    }
  }

  size_t visible = 0;
  // Counted without hidden columns, so that IN (SELECT SUM(a) / COUNT(b) ...) passes as one column
  // although three are stored.
  for (const auto& column : FResultFields) visible += column->IsHidden() ? 0 : 1;

  // 8. An IN sub-select selects one column.
  if (FSubSelectType == TSubSelectType::stSubSelect && visible > 1) {
    // Index 1 is the second visible column, since hidden ones come last and more than one is
    // visible.
    const TExpToken& token = ColumnToken(*FResultFields[1]);
    verifier.GeneralError(token.Line(), token.Column(),
                          "The number of columns in an IN sub-query cannot be more than 1");
  }

  // 9. The operands of set operations match this query column by column.
  for (const auto& merge : FMergeQueries) {
    std::vector<TResultField*> right;
    for (const auto& column : merge->FResultFields) {
      if (!column->IsHidden()) right.push_back(column.get());
    }
    std::vector<TResultField*> left;
    for (const auto& column : FResultFields) {
      if (!column->IsHidden()) left.push_back(column.get());
    }
    if (left.size() != right.size()) {
      // An operand without visible columns is passed over, which also keeps back() below from
      // being called on an empty list.
      if (right.empty()) continue;
      // Points at the first surplus column of the operand or, if it has too few, at its last. With
      // 2 columns here and 4 there it is the operand's third; with 4 here and 2 there, its second.
      const TResultField& at = right.size() > left.size() ? *right[left.size()] : *right.back();
      const TExpToken& token = ColumnToken(at);
      verifier.GeneralError(token.Line(), token.Column(),
                            "The number of columns in queries involved in a UNION, INTERSECT, or "
                            "EXCEPT operation must match");
    }
    const TMergeType type = merge->MergeType();
    const bool withoutAll = type == TMergeType::mtUnion || type == TMergeType::mtIntersect ||
                            type == TMergeType::mtExcept;
    // The flag can also come from a hidden column or from an aggregate's argument, so the visible
    // result types are tested again before an error is raised.
    if (FHasBlobFields && withoutAll) {
      for (TResultField* column : left) {
        if (column->ResultDataType() == dtBlob) {
          const TExpToken& token = ColumnToken(*column);
          verifier.GeneralError(token.Line(), token.Column(),
                                "You cannot perform a UNION, INTERSECT, or EXCEPT operation "
                                "without the ALL clause on queries containing BLOB columns");
        }
      }
    }
    for (size_t c = 0; c < left.size(); ++c) {
      // The types are compared through temporary tokens, which leaves the columns' own trees
      // alone. Both carry the place of the operand's column, so an error points into the operand
      // and not into the first query.
      TExpToken leftType;
      leftType.SetDataType(left[c]->ResultDataType());
      leftType.SetSubType(left[c]->ResultSubType());
      leftType.SetLine(ColumnToken(*right[c]).Line());
      leftType.SetColumn(ColumnToken(*right[c]).Column());
      TExpToken rightType;
      rightType.SetDataType(right[c]->ResultDataType());
      rightType.SetSubType(right[c]->ResultSubType());
      rightType.SetLine(ColumnToken(*right[c]).Line());
      rightType.SetColumn(ColumnToken(*right[c]).Column());
      verifier.CheckArgumentTypes(&leftType, &rightType, false);
      // Runs when exactly one side is a BLOB, and it checks the other side's type. Pairs with two
      // BLOBs or none need no further test.
      if ((leftType.DataType() == dtBlob) != (rightType.DataType() == dtBlob)) {
        verifier.CheckBlobTypes(leftType.DataType() == dtBlob ? &rightType : &leftType, false);
      }
    }
  }
}

}  // namespace zeltim
