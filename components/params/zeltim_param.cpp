// A parameter's name, type and value (all reached through the first parameter of its name),
// its typed accessors, assignments and streams.
#include "components/params/zeltim_params.h"
#include "platform/db/components/component.h"
#include "platform/db/components/database_error.h"
#include "platform/db/fields/blob_fields.h"
#include "platform/db/fields/field.h"
#include "platform/db/fields/string_field.h"
#include "platform/db/params/params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"

namespace zeltim {

using namespace zplat;

namespace {

// The kind a value gives a parameter of unknown type: the framework's, except that a byte
// array gives none here.
TFieldType FieldTypeOfValue(const TVariant& Value) {
  const TFieldType type = TParam::FieldTypeOfValue(Value);
  // With no type given, SetValue stores the byte array but leaves the parameter ftUnknown, so the
  // next value set can still choose the type.
  return type == ftBytes ? ftUnknown : type;
}

// A byte array as a string of its bytes; other values as they are.
TVariant BytesAsText(const TVariant& Value, bool UpToZero) {
  if (Value.VarType() != TVarType::varBytes) return Value;
  const TBytes bytes = Value.AsBytes();
  std::string text(bytes.begin(), bytes.end());
  // Without a zero byte find gives npos and the whole text stays; the bytes 41 42 00 43 become
  // "AB".
  if (UpToZero) text = text.substr(0, text.find('\0'));
  return TVariant(std::move(text));
}

}  // namespace

TZELTIMParam::TZELTIMParam(TCollection* Collection) : TCollectionItem(Collection) {}

// Other parameters of the same name may hold this one in FParamRef; leaving the collection lets
// its Notify drop those pointers before the object is gone.
TZELTIMParam::~TZELTIMParam() { SetCollection(nullptr); }

// Null outside a collection, or in one of another class, so each caller tests the result.
TZELTIMParams* TZELTIMParam::Params() const { return dynamic_cast<TZELTIMParams*>(Collection()); }

TComponent* TZELTIMParam::OwnerComponent() const {
  const TZELTIMParams* params = Params();
  return params ? params->OwnerComponent() : nullptr;
}

TZELTIMParam* TZELTIMParam::Ref() const {
  // FParamRef is a cache filled on first use. FindParam ignores letter case and answers the lowest
  // index: with parameters id, name and ID, the third one refers to the first, and the first
  // refers to itself. FindParam reads only names, which do not go through Ref(), so the search
  // cannot recurse.
  if (FParamRef == nullptr) {
    const TZELTIMParams* params = Params();
    TZELTIMParam* first = nullptr;
    if (params && !FName.empty()) first = params->FindParam(FName);
    FParamRef = first ? first : const_cast<TZELTIMParam*>(this);
  }
  return FParamRef;
}

void TZELTIMParam::SetName(const std::string& Value) {
  FName = Value;
  // All references go, not just this one: the parameter may have been the first of its old name or
  // may become the first of the new one. If an earlier parameter has the new name, this one now
  // shows that parameter's type and value.
  if (TZELTIMParams* params = Params()) params->ClearParamRefs();
  Changed(false);
}

std::string TZELTIMParam::DisplayName() const { return FName.empty() ? ClassName() : FName; }

void TZELTIMParam::SetIndex(int Value) {
  TCollectionItem::SetIndex(Value);
  // Cleared after the move, so that the next Ref() searches the new order.
  if (TZELTIMParams* params = Params()) params->ClearParamRefs();
}

void TZELTIMParam::SetDataType(TFieldType Value) {
  // Writing through Ref() changes every marker of the name at once. The old value is lost even
  // when the type stays the same; Bound is left as it was.
  TZELTIMParam* target = Ref();
  target->FDataType = Value;
  target->FData = TVariant();
  target->FNull = true;
}

void TZELTIMParam::SetValue(const TVariant& Value) {
  TZELTIMParam* target = Ref();
  // Unassigned and Null differ here: an unassigned value gives NULL and not bound, a Null value
  // gives NULL but bound.
  target->FBound = !Value.IsEmpty();
  target->FNull = Value.IsClear();
  // A type already set is kept and the value is not converted to it: text set on an ftInteger
  // parameter is stored as text.
  if (target->FDataType == ftUnknown) target->FDataType = FieldTypeOfValue(Value);
  target->FData = Value;
}

bool TZELTIMParam::IsNull() const {
  const TZELTIMParam* source = Ref();
  return source->FNull || source->FData.IsClear();
}

void TZELTIMParam::Clear() {
  // The type and Bound survive, so a cleared parameter is still a typed NULL.
  TZELTIMParam* target = Ref();
  target->FNull = true;
  target->FData = TVariant();
}

void TZELTIMParam::Store(TFieldType Type, const TVariant& Value) {
  // The type must come first, since SetDataType discards the value. It also keeps SetValue from
  // choosing a type by the value's kind: SetAsSmallInt(5) stays ftSmallint.
  SetDataType(Type);
  SetValue(Value);
}

std::string TZELTIMParam::AsString() const {
  if (IsNull()) return {};
  // The parameter's type decides, not the value's kind: a number stored in an ftBoolean parameter
  // also reads as "True" or "False".
  if (DataType() == ftBoolean) return Value().AsBoolean() ? "True" : "False";
  return Value().AsString();
}
void TZELTIMParam::SetAsString(const std::string& Value) { Store(ftString, Value); }
void TZELTIMParam::SetText(const std::string& Value) { SetValue(Value); }
void TZELTIMParam::SetAsMemo(const std::string& Value) { Store(ftMemo, Value); }
std::string TZELTIMParam::AsBlob() const { return IsNull() ? std::string() : EngineText(); }
void TZELTIMParam::SetAsBlob(const std::string& Bytes) { Store(ftBlob, Bytes); }
bool TZELTIMParam::AsBoolean() const { return IsNull() ? false : Value().AsBoolean(); }
void TZELTIMParam::SetAsBoolean(bool Value) { Store(ftBoolean, Value); }
int32_t TZELTIMParam::AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
void TZELTIMParam::SetAsInteger(int32_t Value) { Store(ftInteger, Value); }
void TZELTIMParam::SetAsSmallInt(int32_t Value) { Store(ftSmallint, Value); }
void TZELTIMParam::SetAsWord(int32_t Value) { Store(ftWord, Value); }
int64_t TZELTIMParam::AsLargeInt() const { return IsNull() ? 0 : Value().AsInt64(); }
void TZELTIMParam::SetAsLargeInt(int64_t Value) { Store(ftLargeint, Value); }
double TZELTIMParam::AsFloat() const { return IsNull() ? 0 : Value().AsDouble(); }
void TZELTIMParam::SetAsFloat(double Value) { Store(ftFloat, Value); }
TCurrency TZELTIMParam::AsCurrency() const { return IsNull() ? 0 : Value().AsCurrency(); }
void TZELTIMParam::SetAsCurrency(TCurrency Value) {
  Store(ftCurrency, TVariant::FromCurrency(Value));
}
void TZELTIMParam::SetAsBCD(TCurrency Value) { Store(ftBCD, TVariant::FromCurrency(Value)); }
TDateTime TZELTIMParam::AsDateTime() const { return IsNull() ? 0 : Value().AsDateTime(); }
void TZELTIMParam::SetAsDateTime(TDateTime Value) {
  Store(ftDateTime, TVariant::FromDateTime(Value));
}
void TZELTIMParam::SetAsDate(TDateTime Value) { Store(ftDate, TVariant::FromDateTime(Value)); }
void TZELTIMParam::SetAsTime(TDateTime Value) { Store(ftTime, TVariant::FromDateTime(Value)); }

void TZELTIMParam::Assign(TPersistent* Source) {
  if (auto* param = dynamic_cast<TZELTIMParam*>(Source)) {
    // The source is read through its own first parameter, but the copy goes into this object's
    // fields directly, not through Ref(). SetName comes last and drops the cached references, so
    // later reads look up the new name; if an earlier parameter has it, they answer that one's
    // value instead of this copy.
    FDataType = param->DataType();
    FData = param->IsNull() ? TVariant() : param->Value();
    FNull = param->IsNull();
    FBound = param->Bound();
    SetName(param->Name());
    return;
  }
  if (auto* param = dynamic_cast<TParam*>(Source)) {
    FDataType = param->DataType();
    // Bytes are kept whole here, zero bytes included, unlike the field path, which cuts at the
    // first zero.
    FData = param->IsNull() ? TVariant() : BytesAsText(param->Value(), false);
    FNull = param->IsNull();
    FBound = param->Bound();
    SetName(param->Name());
    return;
  }
  if (auto* field = dynamic_cast<TField*>(Source)) return AssignField(field);
  TCollectionItem::Assign(Source);
}

// Goes through Store, so the type becomes ftMemo whatever it was, and the name stays.
void TZELTIMParam::Assign(const TStringList& Source) { SetAsMemo(Source.Text()); }

void TZELTIMParam::AssignTo(TPersistent* Dest) {
  if (auto* field = dynamic_cast<TField*>(Dest)) {
    field->SetValue(IsNull() ? TVariant() : Value());
    return;
  }
  if (auto* param = dynamic_cast<TParam*>(Dest)) {
    TCollection* target = param->Collection();
    // Groups the changes to the framework parameter into one update of its collection. Each
    // BeginUpdate needs its EndUpdate, so the error path calls it as well before passing the
    // exception on.
    if (target) target->BeginUpdate();
    try {
      param->SetDataType(DataType());
      if (IsNull()) {
        param->Clear();
      } else {
        param->SetValue(Value());
      }
      // Set after the value, so the copied flag stands whatever storing the value did to it.
      param->SetBound(Bound());
      param->SetName(Name());
    } catch (...) {
      if (target) target->EndUpdate();
      throw;
    }
    if (target) target->EndUpdate();
    return;
  }
  TCollectionItem::AssignTo(Dest);
}

void TZELTIMParam::AssignFieldValue(TField* Field, const TVariant& Value) {
  if (!Field) return;
  TFieldType type = Field->DataType();
  const auto* stringField = dynamic_cast<const TStringField*>(Field);
  if (stringField && stringField->FixedChar()) {
    type = ftFixedChar;
  } else if (dynamic_cast<const TMemoField*>(Field) && Field->Size() > 512) {
    type = ftString;
  }
  // Set before the NULL test, so that a NULL field still gives the parameter its type.
  SetDataType(type);
  if (Value.IsClear()) {
    Clear();
  } else {
    SetValue(BytesAsText(Value, true));
  }
  // Clear does not touch Bound, and SetValue marks only the first parameter of the name, while
  // Bound() reads each parameter's own flag; so both are set here, for NULL too.
  Ref()->FBound = true;
  FBound = true;
}

void TZELTIMParam::AssignField(TField* Field) {
  if (!Field) return;
  AssignFieldValue(Field, Field->Value());
  SetName(Field->FieldName());
}

void TZELTIMParam::LoadFromStream(TStream& Stream, TFieldType BlobType) {
  // The caller's position does not matter: reading starts at 0 and takes Size() bytes.
  Stream.SetPosition(0);
  std::string bytes(static_cast<size_t>(Stream.Size()), '\0');
  Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  StoreEngineText(BlobType, bytes);
}

void TZELTIMParam::SaveToStream(TStream& Stream) const {
  // A NULL parameter gives no bytes, the same as an empty value.
  const std::string bytes = AsBlob();
  Stream.SetPosition(0);
  Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TZELTIMParam::LoadFromFile(const std::string& FileName, TFieldType BlobType) {
  TMemoryStream stream;
  // The file is read into memory first, so an exception here leaves the parameter's type and value
  // unchanged.
  stream.LoadFromFile(FileName);
  LoadFromStream(stream, BlobType);
}

void TZELTIMParam::SaveToFile(const std::string& FileName) const {
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(FileName);
}

}  // namespace zeltim
