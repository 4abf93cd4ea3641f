// TZELTIMParams and TZELTIMParam: the SQL parameters of queries, of database statements and
// of custom function calls. Every marker of one name shares the first parameter's type and
// value; the collection cuts scripts into statements and hands its values to the engine in
// the engine's parameter form, and reads that form back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/records/field_definition.h"
#include "platform/db/collections/collection.h"
#include "platform/db/types/field_type.h"
#include "platform/db/variants/variant.h"

namespace zplat {
class TComponent;
class TField;
class TStream;
class TStringList;
class TParams;
}  // namespace zplat

namespace zeltim {

class TZELTIMParams;

// The most parameters one statement takes, and the most bytes its values take: the offsets
// and the buffer's size in the engine form are 16-bit.
constexpr int MAX_STATEMENT_PARAMETERS = 1024;
constexpr size_t MAX_STATEMENT_PARAMETER_BYTES = 65535;

// A parameter set in the engine's form, owned together: one definition per parameter, the
// value buffer (a flag byte, 1 for a value and 0 for NULL, at each definition's offset, the
// value after it) and the blocks holding BLOB values, which the buffer's BLOB slots point at.
// It must live until the statement that takes it has run.
struct TEngineParameters {
  std::vector<TFieldDefinition> Definitions;
  std::vector<uint8_t> ValueBuffer;
  std::vector<std::unique_ptr<uint8_t[]>> BlobCopies;

  // The definitions as a prepared statement takes them; valid while Definitions is unchanged.
  std::vector<TFieldDefinition*> DefinitionList();
};

class TZELTIMParam : public zplat::TCollectionItem {
 public:
  // Type unknown, value unassigned, not bound, NULL.
  explicit TZELTIMParam(zplat::TCollection* Collection = nullptr);
  // Leaves its collection while still whole, so the collection sees a parameter go.
  ~TZELTIMParam() override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  // The name, or the class name when there is none.
  std::string DisplayName() const override;
  // Moving a parameter may change which one is the first of its name.
  void SetIndex(int Value);

  // Type and value are those of the first parameter of this one's name.
  zplat::TFieldType DataType() const { return Ref()->FDataType; }
  // Stores the type and clears the value.
  void SetDataType(zplat::TFieldType Value);
  const zplat::TVariant& Value() const { return Ref()->FData; }
  // Bound becomes whether the value is assigned; an unassigned or Null value makes it NULL;
  // a parameter of unknown type takes its type from the value's kind.
  void SetValue(const zplat::TVariant& Value);
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  bool IsNull() const;
  // NULL, value unassigned.
  void Clear();

  // Readers give 0, False or empty text when NULL; writers set the type, then the value.
  std::string AsString() const;
  void SetAsString(const std::string& Value);
  std::string Text() const { return AsString(); }
  // The value as text, the type left as it is (taken from the text while unknown).
  void SetText(const std::string& Value);
  std::string AsMemo() const { return AsString(); }
  void SetAsMemo(const std::string& Value);
  // The value's 8-bit text: BLOB bytes as they are, other text in the engine's code page.
  std::string AsBlob() const;
  void SetAsBlob(const std::string& Bytes);
  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value);
  int32_t AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(int32_t Value);
  int32_t AsWord() const { return AsInteger(); }
  void SetAsWord(int32_t Value);
  int64_t AsLargeInt() const;
  void SetAsLargeInt(int64_t Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  zplat::TCurrency AsCurrency() const;
  void SetAsCurrency(zplat::TCurrency Value);
  zplat::TCurrency AsBCD() const { return AsCurrency(); }
  void SetAsBCD(zplat::TCurrency Value);
  zplat::TDateTime AsDateTime() const;
  void SetAsDateTime(zplat::TDateTime Value);
  zplat::TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(zplat::TDateTime Value);
  zplat::TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(zplat::TDateTime Value);

  // From another parameter of either kind (type, value or NULL, Bound, name; a byte array
  // becomes the 8-bit text of its bytes), from a field (AssignField), else the platform's,
  // which asks the source: a table or query gives itself as a table stream (ftBlob).
  void Assign(zplat::TPersistent* Source) override;
  // From a string list: its text as a memo.
  void Assign(const zplat::TStringList& Source);
  void AssignField(zplat::TField* Field);
  void AssignFieldValue(zplat::TField* Field, const zplat::TVariant& Value);

  // The value forms of the engine, by data type.
  int32_t GetDataSize() const;
  void GetData(void* Buffer) const;
  // Reads a value of Size bytes in the form of the data type.
  void SetData(const void* Buffer, size_t Size);
  void SetBlobData(const void* Buffer, size_t Size);

  // The whole stream from its start as the value, of type BlobType.
  void LoadFromStream(zplat::TStream& Stream, zplat::TFieldType BlobType);
  void SaveToStream(zplat::TStream& Stream) const;
  void LoadFromFile(const std::string& FileName, zplat::TFieldType BlobType);
  void SaveToFile(const std::string& FileName) const;

  // The engine's type, subtype and value size: a string longer than 512 code-page
  // characters and every BLOB kind go as a BLOB value slot.
  uint8_t EngineDataType() const;
  uint8_t EngineSubType() const;
  int32_t EngineDataSize() const;
  // Writes the value in the engine form; a BLOB's bytes go to a new block added to
  // BlobCopies, which the slot points at.
  void WriteEngineValue(uint8_t* Buffer, std::vector<std::unique_ptr<uint8_t[]>>& BlobCopies) const;
  // Reads a value of the engine form of Size bytes (a BLOB slot for BLOB kinds).
  void ReadEngineValue(const uint8_t* Buffer, size_t Size);
  void SetDataTypeFromEngine(uint8_t DataType, uint8_t SubType);
  // Type and value (NULL when the flag byte at the definition's offset is 0) from the engine
  // form, unbound as a new parameter is before it; the name stays.
  void LoadFromEngine(const TFieldDefinition& Definition, const uint8_t* ValueBuffer);
  // The same with the definition's engine type already taken to its parameter type
  // (ParamFieldType), for a caller that loads values of one definition again and again.
  void LoadFromEngine(const TFieldDefinition& Definition, const uint8_t* ValueBuffer,
                      zplat::TFieldType Type);

 protected:
  // To a field (its value) or a framework parameter; a table or query takes a parameter
  // through its own Assign.
  void AssignTo(zplat::TPersistent* Dest) override;

 private:
  friend class TZELTIMParams;

  // The first parameter of this one's name in its collection (itself when it has no name or
  // no collection), found once until the collection changes.
  TZELTIMParam* Ref() const;
  TZELTIMParams* Params() const;
  zplat::TComponent* OwnerComponent() const;
  [[noreturn]] void RangeError() const;
  void Store(zplat::TFieldType Type, const zplat::TVariant& Value);
  // The value's 8-bit text, and a value stored from one for a type.
  std::string EngineText() const;
  void StoreEngineText(zplat::TFieldType Type, std::string_view Bytes);
  bool IsLongString() const;

  mutable TZELTIMParam* FParamRef = nullptr;
  zplat::TVariant FData;
  bool FNull = true;
  std::string FName;
  zplat::TFieldType FDataType = zplat::ftUnknown;
  bool FBound = false;
};

class TZELTIMParams : public zplat::TCollection {
 public:
  // Owner is named in errors.
  explicit TZELTIMParams(zplat::TComponent* Owner = nullptr);

  zplat::TPersistent* Owner() const override;
  zplat::TComponent* OwnerComponent() const { return FOwner; }

  // The first parameter with the name of the one at Index.
  TZELTIMParam* Items(int Index) const;
  void SetItem(int Index, TZELTIMParam* Value);
  TZELTIMParam* CreateParam(zplat::TFieldType FldType, const std::string& ParamName);
  // The first parameter whose name equals Value ignoring case; nullptr when none.
  TZELTIMParam* FindParam(std::string_view Value) const;
  // "Parameter '%s' not found" when none.
  TZELTIMParam* ParamByName(std::string_view Value) const;
  // Each parameter of Value whose name this collection has is assigned to it.
  void AssignValues(const TZELTIMParams& Value);
  void AssignValues(const zplat::TParams& Value);
  // Same count and, position by position, same value kind and value, name (letter case
  // counts), type, NULL state and Bound.
  bool IsEqual(const TZELTIMParams& Value) const;
  // Names separated by ";" read as an array of their values; one name as its value.
  zplat::TVariant GetParamValue(std::string_view ParamName) const;
  void SetParamValue(std::string_view ParamName, const zplat::TVariant& Value);

  // Scans the statement of SQL at Pos (a 1-based byte index; Line and Column describe it):
  // see ScanScriptStatement. With CreateParams the collection is cleared first and gets one
  // parameter per named marker.
  void ScanStatement(std::string_view SQL, size_t& Pos, int32_t& Line, int32_t& Column,
                     int32_t& StmtLine, int32_t& StmtColumn, bool CreateParams,
                     std::string& Statement);

  // Builds the engine form of every parameter (each read through Items, so every marker of a
  // name carries the first one's value) and answers the count. Refuses, before building
  // anything: a parameter without engine type ("No parameter type for parameter '%s'"), more
  // than MAX_STATEMENT_PARAMETERS ("Too many parameters for one statement") and values above
  // MAX_STATEMENT_PARAMETER_BYTES in all ("Parameter values too large for one statement").
  // Target is replaced only on success.
  uint16_t MarshalToEngine(TEngineParameters& Target) const;
  // Replaces the parameters with Count ones read from the engine form.
  void LoadFromEngine(uint16_t Count, const TFieldDefinition* const* Definitions,
                      const uint8_t* ValueBuffer);

 protected:
  void AssignTo(zplat::TPersistent* Dest) override;
  void Update(zplat::TCollectionItem* Item) override;
  void Notify(zplat::TCollectionItem* Item, zplat::TCollectionNotification Action) override;

 private:
  friend class TZELTIMParam;
  void ClearParamRefs();

  zplat::TComponent* FOwner;
};

}  // namespace zeltim
