// Date and time fields in the engine's native forms: ftDate a 32-bit day number (day 1 is
// 0001-01-01), ftTime 32-bit milliseconds of the day, ftDateTime a double holding the day
// number times 86,400,000 plus the milliseconds. All read and write date-time values.
#pragma once

#include "platform/db/fields/field.h"

namespace zplat {

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* AOwner = nullptr);

  int DataSize() const override;

  TDateTime AsDateTime() const override;
  // A date field keeps the day, a time field the time of day.
  void SetAsDateTime(TDateTime Value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double Value) override { SetAsDateTime(Value); }
  // Under the format settings: the short date, the long time, or both (a date-time at
  // midnight shows its date only).
  std::string AsString() const override;
  // An empty text clears; a text that does not read raises "'%s' is not a valid date"
  // (or time, or date and time).
  void SetAsString(const std::string& Value) override;

 protected:
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* AOwner = nullptr);
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* AOwner = nullptr);
};

}  // namespace zplat
