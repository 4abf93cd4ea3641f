/*
 * Sets a column's field name and, through it, its default result name.
 */
#include "engine/sql/query/query_items.h"

namespace zeltim {

void TResultField::SetFieldName(const std::string& Value) {
  if (Value == FFieldName) return;
  FFieldName = Value;
  if (ResultName().empty() && Value != "*") SetResultName(Value);
}

}  // namespace zeltim
