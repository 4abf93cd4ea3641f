// CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP and CURRENT_GUID. Each evaluation reads the
// clock (or draws a GUID) anew, so two such nodes of one row may differ. Never NULL.
#include <cstring>

#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/storage/os/os_services.h"
#include "platform/rtl/date_time.h"

namespace zeltim {

void EvaluateClockFunction(TExpToken& Token) {
  if (Token.TokenOperator() == eoCURGUID) {
    char text[GUID_TEXT_LENGTH + 1];
    WriteNewGUIDText(text);
    if (Token.DataSize() < int32_t(sizeof(text))) Token.SetDataSize(int32_t(sizeof(text)));
    std::memcpy(Token.Value(), text, sizeof(text));
    Token.SetIsNull(false);
    return;
  }
  int32_t day = 0, msecs = 0;
  zplat::DateTimeToDayAndMSecs(zplat::Now(), day, msecs);
  switch (Token.TokenOperator()) {
    case eoCURDATE:
      WriteIntegerResult(Token, day);
      break;
    case eoCURTIME:
      WriteIntegerResult(Token, msecs);
      break;
    default:
      WriteDoubleResult(Token, static_cast<long double>(day) * zplat::MSECS_PER_DAY + msecs);
      break;
  }
}

}  // namespace zeltim
