/*
 * Picks the check for a field's default, minimum or maximum by data type, and ReviewDataHeader
 * calls it once for each of the three texts and clears a text that fails.
 */
#include "engine/storage/records/default_value_check.h"

#include "engine/storage/values/field_types.h"
#include "engine/storage/values/number_text.h"
#include "engine/storage/values/text_checks.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

bool IsWord(std::string_view Text, std::string_view Word) {
  // The lengths must agree too, so "current_date" passes but "CURRENT_DATE" with a trailing blank
  // does not.
  return Text.size() == Word.size() && zplat::CompareNoCase(Text, Word) == 0;
}

bool IsCurrentDate(std::string_view Text) { return IsWord(Text, "CURRENT_DATE"); }
bool IsCurrentTime(std::string_view Text) { return IsWord(Text, "CURRENT_TIME"); }
bool IsCurrentTimestamp(std::string_view Text) { return IsWord(Text, "CURRENT_TIMESTAMP"); }

}  // namespace

bool IsValidDefaultValue(std::string_view Text, uint8_t DataType) {
  if (Text.empty()) return true;
  switch (DataType) {
    case dtString:
    case dtBytes:
    case dtVarBytes:
      return true;
    case dtDate:
      return IsCurrentDate(Text) || IsCanonicalDateText(Text);
    case dtTime:
      return IsCurrentTime(Text) || IsCanonicalTimeText(Text);
    case dtTimestamp:
      return IsCurrentTimestamp(Text) || IsCurrentDate(Text) || IsCurrentTime(Text) ||
             IsCanonicalDateTimeText(Text) || IsCanonicalDateText(Text) ||
             IsCanonicalTimeText(Text);
    case dtBoolean:
      return IsBooleanText(Text);
    case dtSmallInt:
      return IsSmallIntText(Text);
    case dtWord:
      return IsWordText(Text);
    case dtInteger:
      return IsIntegerText(Text);
    case dtLargeInt:
      return IsLargeIntText(Text);
    case dtFloat:
      return IsCanonicalFloatText(Text);
    case dtBCD:
      return IsCanonicalCurrencyText(Text);
    case dtBlob:
      // Empty text has already passed above, so what arrives here is a real text, which a BLOB
      // field cannot hold.
      return false;
    default:
      // ReviewDataHeader reports data type 0 as a finding of its own, so its texts add no further
      // ones.
      return true;
  }
}

}  // namespace zeltim
