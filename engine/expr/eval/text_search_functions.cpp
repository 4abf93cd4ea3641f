// The functions only a table can answer: full-text search and occurrence counts of a column's
// value, and the table's last auto-increment value. They ask the node's data source (the
// cursor of a filter, or an SQL statement's source table); without one they answer FALSE
// or 0.
#include <string_view>

#include "engine/expr/eval/argument_values.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/tree/exp_data_source.h"

namespace zeltim {

void EvaluateFullTextFunction(TExpToken& Token, const TEvaluationContext& Context) {
  const TExpToken& words = EvaluateArgument(Token, 0, Context);
  const TExpToken& column = EvaluateArgument(Token, 1, Context);
  const bool search = Token.TokenOperator() == eoTEXTSEARCH;
  bool found = false;
  int32_t occurrences = 0;
  if (TExpDataSource* source = column.DataSource(); source != nullptr) {
    // NULL flags are not consulted: a NULL reads as the empty text. The value is the text
    // alone, not its DataSize, past which an earlier row's words may still lie.
    const TOperandText searchWords(words), value(column);
    const std::string_view wordsText(searchWords.Text(), searchWords.Length());
    const std::string_view valueText(value.Text(), value.Length());
    if (search) {
      found = source->DataSourceTextSearch(column.FieldNumber(), column.FieldName(), wordsText,
                                           valueText);
    } else {
      occurrences = source->DataSourceTextOccurs(column.FieldNumber(), column.FieldName(),
                                                 wordsText, valueText);
    }
  }
  if (search) {
    WriteBooleanResult(Token, found);
  } else {
    WriteIntegerResult(Token, occurrences);
  }
}

void EvaluateLastAutoInc(TExpToken& Token, const TEvaluationContext& Context) {
  // The table named by the constant argument became the node's DataSource when a query
  // checked the expression; a cursor filter has none and answers 0.
  static_cast<void>(Context);
  TExpDataSource* source = Token.DataSource();
  const int32_t value = source != nullptr ? source->DataSourceLastAutoIncID() : 0;
  WriteIntegerResult(Token, value);
}

}  // namespace zeltim
