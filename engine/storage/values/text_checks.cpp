/*
 * Validates texts by running the actual readers and discarding the value, so a check cannot drift
 * from the conversion it stands for. Booleans and canonical forms go through Accepts, which turns
 * an exception into false; the regional checks return the result of the library's Try functions.
 */
#include "engine/storage/values/text_checks.h"

#include "engine/storage/values/canonical_text.h"
#include "platform/rtl/date_time_format.h"

namespace zeltim {

namespace {

template <typename TReader>
bool Accepts(TReader Reader, std::string_view Text) {
  // Whatever the reader throws counts as a refusal, including errors unrelated to the text, such
  // as a failed allocation.
  try {
    (void)Reader(Text);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool IsBooleanText(std::string_view Text) { return Accepts(TextToBoolean, Text); }
bool IsCanonicalFloatText(std::string_view Text) { return Accepts(CanonicalTextToFloat, Text); }
bool IsCanonicalCurrencyText(std::string_view Text) {
  return Accepts(CanonicalTextToCurrency, Text);
}
bool IsCanonicalDateText(std::string_view Text) { return Accepts(CanonicalTextToDate, Text); }
bool IsCanonicalTimeText(std::string_view Text) { return Accepts(CanonicalTextToTime, Text); }
bool IsCanonicalDateTimeText(std::string_view Text) {
  return Accepts(CanonicalTextToDateTime, Text);
}

bool IsLocalDateText(std::string_view Text) {
  zplat::TDateTime value = 0;
  return zplat::TryStrToDate(Text, value);
}
bool IsLocalTimeText(std::string_view Text) {
  zplat::TDateTime value = 0;
  return zplat::TryStrToTime(Text, value);
}
bool IsLocalDateTimeText(std::string_view Text) {
  zplat::TDateTime value = 0;
  return zplat::TryStrToDateTime(Text, value);
}

}  // namespace zeltim
