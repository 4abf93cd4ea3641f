// The two conversions of an upgrade that act on values alone: the default and limit texts
// of the older formats into canonical texts, and the record hash of a converted record.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/canonical_text.h"
#include "engine/storage/values/date_part_text.h"
#include "engine/storage/values/field_types.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/number_format.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

namespace {

std::string NotANumber(const std::string& Text) {
  return "'" + Text + "' is not a valid floating point value";
}

// A date, time or timestamp text written by the regional formats, in canonical form; empty
// when it is none.
std::string CanonicalDateTimeText(const std::string& Text, uint8_t DataType) {
  zplat::TDateTime value = 0;
  const bool hasBlank = Text.find(' ') != std::string::npos;
  if ((DataType == dtDate || (DataType == dtTimestamp && !hasBlank)) &&
      zplat::TryStrToDate(Text, value)) {
    return DateToCanonicalText(value);
  }
  if ((DataType == dtTime || (DataType == dtTimestamp && !hasBlank)) &&
      zplat::TryStrToTime(Text, value)) {
    return TimeToCanonicalText(true, value);
  }
  if (DataType == dtTimestamp && hasBlank && zplat::TryStrToDateTime(Text, value)) {
    return DateTimeToCanonicalText(true, value);
  }
  return {};
}

}  // namespace

std::string TDataCursor::UpgradeValueText(const std::string& Text, uint8_t DataType) {
  if (Text.empty()) return Text;
  const std::string trimmed(TrimText(Text));
  switch (DataType) {
    case dtDate:
    case dtTime:
    case dtTimestamp: {
      if (zplat::SameText(trimmed, "DATE") && DataType != dtTime) return "CURRENT_DATE";
      if (zplat::SameText(trimmed, "TIME") && DataType != dtDate) return "CURRENT_TIME";
      if (zplat::SameText(trimmed, "NOW") && DataType == dtTimestamp) return "CURRENT_TIMESTAMP";
      const std::string canonical = CanonicalDateTimeText(trimmed, DataType);
      return canonical.empty() ? Text : canonical;
    }
    case dtFloat: {
      double value = 0;
      if (!zplat::TryStrToFloat(trimmed, value)) throw zplat::EConvertError(NotANumber(Text));
      return FloatToCanonicalText(value);
    }
    case dtBCD: {
      int64_t value = 0;
      if (!zplat::TryStrToCurr(trimmed, value)) throw zplat::EConvertError(NotANumber(Text));
      return CurrencyToCanonicalText(value);
    }
    default:
      return Text;
  }
}

TMD5Digest TDataCursor::CalcUpgradeRecordHash(std::span<const uint8_t> Record,
                                              std::span<const TFieldDefinition> FieldDefinitions) {
  // As for the open table: BLOB and hidden fields count as zeros only in a table with BLOB
  // fields; without any, every byte counts, those of hidden fields too.
  std::vector<const TFieldDefinition*> zeroed;
  const bool hasBlobs = std::any_of(FieldDefinitions.begin(), FieldDefinitions.end(),
                                    [](const TFieldDefinition& F) { return F.DataType == dtBlob; });
  for (const TFieldDefinition& field : FieldDefinitions) {
    if (hasBlobs && (field.DataType == dtBlob || field.Hidden)) zeroed.push_back(&field);
  }
  return zeltim::CalcRecordHash(Record, zeroed);
}

}  // namespace zeltim
