/*
 * Converts between TDateTime and three native record layouts, picked by DataType() at each call.
 * The date and time subclasses only set their type in the constructor, so the switches in
 * DataSize, AsDateTime and SetAsDateTime must agree on each layout. Text and variants go through
 * those same two accessors.
 */
#include "platform/db/fields/date_time_fields.h"

#include <cmath>

#include "platform/db/fields/native_bytes.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace zplat {

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }

int TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

TDateTime TDateTimeField::AsDateTime() const {
  uint8_t buffer[8];
  // NULL reads as 0, which is also a valid date-time, so AsString asks IsNull first.
  if (!GetData(buffer)) return 0;
  switch (DataType()) {
    case ftDate:
      return DayAndMSecsToDateTime(GetNative<int32_t>(buffer), 0);
    case ftTime:
      // The record holds milliseconds only, so DATE_DELTA supplies the day number.
      return DayAndMSecsToDateTime(DATE_DELTA, GetNative<int32_t>(buffer));
    default: {
      double stamp = GetNative<double>(buffer);
      // Floor, unlike truncation, keeps the remainder non-negative: a stamp of -1 gives day -1 and
      // 86,399,999 ms.
      double day = std::floor(stamp / MSECS_PER_DAY);
      return DayAndMSecsToDateTime(int32_t(day), int32_t(stamp - day * MSECS_PER_DAY));
    }
  }
}

// NaN would pass the magnitude comparison, hence the separate finiteness test.
void TDateTimeField::SetAsDateTime(TDateTime Value) {
  // Years 1 to 9999 lie within about 3 million days of the base date.
  if (!std::isfinite(Value) || std::fabs(Value) > 3.0e6)
    throw EConvertError("Invalid argument to date encode");
  int32_t day, msecs;
  DateTimeToDayAndMSecs(Value, day, msecs);
  uint8_t buffer[8] = {};
  switch (DataType()) {
    case ftDate:
      PutNative(buffer, day);
      break;
    case ftTime:
      PutNative(buffer, msecs);
      break;
    default:
      // The day becomes a double before multiplying, as the product leaves the signed 32-bit range
      // from day 25 on. Day 2 plus 1,000 ms is stored as 172,801,000.
      PutNative(buffer, double(day) * MSECS_PER_DAY + msecs);
      break;
  }
  SetData(buffer);
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return {};
  const TFormatSettings& fs = FormatSettings();
  TDateTime v = AsDateTime();
  switch (DataType()) {
    case ftDate:
      return DateToStr(v, fs);
    case ftTime:
      return FormatDateTime(fs.LongTimeFormat, v);
    default:
      return TVariant::FromDateTime(v).AsString();
  }
}

void TDateTimeField::SetAsString(const std::string& Value) {
  if (Value.empty()) return Clear();
  TDateTime v;
  switch (DataType()) {
    case ftDate:
      v = StrToDate(Value);
      break;
    case ftTime:
      if (!TryStrToTime(Value, v)) throw EConvertError("'" + Value + "' is not a valid time");
      break;
    default:
      if (!TryStrToDateTime(Value, v))
        throw EConvertError("'" + Value + "' is not a valid date and time");
      break;
  }
  SetAsDateTime(v);
}

TVariant TDateTimeField::GetAsVariant() const { return TVariant::FromDateTime(AsDateTime()); }
void TDateTimeField::SetVarValue(const TVariant& Value) { SetAsDateTime(Value.AsDateTime()); }

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

}  // namespace zplat
