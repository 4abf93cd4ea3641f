// Texts of String and BLOB operands compared under a locale.
#include "engine/expr/eval/operator_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/storage/os/os_services.h"

namespace zeltim {

TOrdering CompareOperandTexts(const TExpToken& Left, const TExpToken& Right, int32_t LocaleID,
                              int32_t PartialLength, bool CaseInsensitive) {
  const TOperandText left(Left), right(Right);
  // Zero or a negative length asks for the whole texts.
  const size_t length = PartialLength > 0 ? size_t(PartialLength) : 0;
  int result = CompareLocaleText(LocaleID, left.Text(), right.Text(), length, CaseInsensitive);
  // The -2 of a locale that is not offered is caught before the sign is read, since it would pass
  // for orLess; the second call, under locale 0, then decides.
  if (result == -2)
    result = CompareLocaleText(0, left.Text(), right.Text(), length, CaseInsensitive);
  return result < 0 ? orLess : (result > 0 ? orGreater : orEqual);
}

}  // namespace zeltim
