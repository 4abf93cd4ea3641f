/*
 * Each typed accessor of a string field goes through text. A reader takes the record's bytes with
 * GetData, cuts them at the first zero or at Size, turns them into UTF-8 and lets TVariant parse
 * the result. A writer formats its value as text and hands it to SetAsString, which fills a whole
 * zero-padded buffer for SetData. Parsing errors therefore come from TVariant as EVariantError.
 */
#include "platform/db/fields/string_field.h"

#include <cstring>
#include <vector>

#include "platform/win/code_page.h"

namespace zplat {

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  SetSize(20);
}

void TStringField::SetFixedChar(bool Value) {
  FFixedChar = Value;
  // Other types keep their own: a TGuidField stays ftGuid and only the flag changes.
  if (DataType() == ftString || DataType() == ftFixedChar)
    SetDataType(Value ? ftFixedChar : ftString);
}

std::string TStringField::AsString() const {
  std::vector<char> buffer(size_t(DataSize()) + 1, 0);
  if (!GetData(buffer.data())) return {};
  // The length is bounded by Size, so a full field needs no terminator to be read correctly.
  std::string text(buffer.data(), strnlen(buffer.data(), size_t(Size())));
  if (FFixedChar) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  return AnsiToUtf8(text);
}

void TStringField::SetAsString(const std::string& Value) {
  std::string text = Utf8ToAnsi(Value);
  // The record keeps a terminating zero, so a zero inside the text ends it there.
  text.resize(strnlen(text.c_str(), std::min(text.size(), size_t(Size()))));
  // Zero fill supplies the terminator: with Size 20, a text of 25 bytes is cut to 20 and byte 20
  // of the 21 stays zero.
  std::vector<char> buffer(size_t(DataSize()), 0);
  std::memcpy(buffer.data(), text.data(), text.size());
  SetData(buffer.data());
}

// Empty text is still a string variant, so it is parsed and does not get the 0 of an unassigned
// one.
int32_t TStringField::AsInteger() const { return TVariant(AsString()).AsInteger(); }
void TStringField::SetAsInteger(int32_t Value) { SetAsString(std::to_string(Value)); }
int64_t TStringField::AsLargeInt() const { return TVariant(AsString()).AsInt64(); }
void TStringField::SetAsLargeInt(int64_t Value) { SetAsString(std::to_string(Value)); }
double TStringField::AsFloat() const { return TVariant(AsString()).AsDouble(); }
void TStringField::SetAsFloat(double Value) { SetAsString(TVariant(Value).AsString()); }
bool TStringField::AsBoolean() const { return TVariant(AsString()).AsBoolean(); }
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "True" : "False"); }
TDateTime TStringField::AsDateTime() const { return TVariant(AsString()).AsDateTime(); }
void TStringField::SetAsDateTime(TDateTime Value) {
  SetAsString(TVariant::FromDateTime(Value).AsString());
}

TVariant TStringField::GetAsVariant() const { return AsString(); }
// An unassigned variant stores empty text, while Null or an array raises in the variant's
// AsString.
void TStringField::SetVarValue(const TVariant& Value) { SetAsString(Value.AsString()); }

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
  SetDataType(ftGuid);
  SetSize(38);
}

}  // namespace zplat
