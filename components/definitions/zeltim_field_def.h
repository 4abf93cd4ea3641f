// TZELTIMFieldDef, one field of a table as the table component describes it: the framework's
// number, name, type, size and attributes plus what the engine keeps beside them (default,
// limits, description, character case, BLOB compression), and the size rule every change of
// the size passes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/collections/named_item.h"
#include "platform/db/fields/field_classes.h"
#include "platform/db/types/field_type.h"

namespace zplat {
class TComponent;
class TField;
}  // namespace zplat

namespace zeltim {

class TZELTIMFieldDefs;

// The engine's character-case rule of a string field; the values are the engine's.
enum class TFieldCharCase : uint8_t { fcNoChange, fcLowerCase, fcUpperCase };

// Strings, byte fields and GUIDs take sizes 1 to 512, ftBCD (decimals) 0 to 32, every other
// type 0: "Invalid field size" otherwise.
void ValidateFieldSize(zplat::TFieldType DataType, int Size);

class TZELTIMFieldDef : public zplat::TNamedItem {
 public:
  explicit TZELTIMFieldDef(zplat::TCollection* Collection = nullptr);
  // The size rule is checked before the item joins Collection; the size is taken as given,
  // not the type's default.
  TZELTIMFieldDef(zplat::TCollection* Collection, const std::string& Name,
                  zplat::TFieldType DataType, int Size, bool Required,
                  const std::string& DefaultValue, const std::string& MinValue,
                  const std::string& MaxValue, const std::string& Description,
                  TFieldCharCase CharCase, uint8_t Compression, int FieldNo);

  // The engine's field number (1-based); 0 for a field not yet in the table.
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int Value) { FFieldNo = Value; }
  // Length of strings and byte fields, decimals of ftBCD, 0 otherwise.
  int Size() const { return FSize; }
  // Stored and announced first; then checked by the size rule when type and size are both
  // non-zero, so a refused size stays stored while the error is raised.
  void SetSize(int Value);
  zplat::TFieldType DataType() const { return FDataType; }
  // Also sets the type's default size.
  void SetDataType(zplat::TFieldType Value);
  zplat::TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(zplat::TFieldAttributes Value);
  bool Required() const { return FAttributes & zplat::faRequired; }
  void SetRequired(bool Value);

  const std::string& DefaultValue() const { return FDefaultValue; }
  void SetDefaultValue(const std::string& Value) { FDefaultValue = Value; }
  const std::string& MinValue() const { return FMinValue; }
  void SetMinValue(const std::string& Value) { FMinValue = Value; }
  const std::string& MaxValue() const { return FMaxValue; }
  void SetMaxValue(const std::string& Value) { FMaxValue = Value; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& Value) { FDescription = Value; }
  TFieldCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TFieldCharCase Value) { FCharCase = Value; }
  uint8_t Compression() const { return FCompression; }
  void SetCompression(uint8_t Value) { FCompression = Value; }

  // The table's field class for DataType; none outside a TZELTIMFieldDefs or for a type
  // without one.
  zplat::TFieldClass FieldClass() const;

  // A new field object of FieldClass owned by Owner and joined to the table: size, name (the
  // given one, else the definition's), required and read-only flags, fixed length for
  // ftFixedChar or faFixed. A ftWideString definition gives an 8-bit string field. "Field '%s'
  // is of an unknown type" without a field class; any failure frees the new field.
  zplat::TField* CreateField(zplat::TComponent* Owner, const std::string& FieldName = {});

  // From a framework field definition (number, name, type, size, attributes) or from another
  // TZELTIMFieldDef (also the texts, character case and compression), in one update of the
  // collection; any other source raises the assign error.
  void Assign(zplat::TPersistent* Source) override;

 protected:
  // To a framework field definition, in one update of its collection: number, name, type,
  // size, precision 0, attributes, not an internal calculated field.
  void AssignTo(zplat::TPersistent* Dest) override;

 private:
  void AssignFrom(int FieldNo, const std::string& Name, zplat::TFieldType DataType, int Size,
                  zplat::TFieldAttributes Attributes, const TZELTIMFieldDef* Extras);

  int FFieldNo = 0;
  int FSize = 0;
  zplat::TFieldType FDataType = zplat::ftUnknown;
  zplat::TFieldAttributes FAttributes = 0;
  std::string FDefaultValue;
  std::string FMinValue;
  std::string FMaxValue;
  std::string FDescription;
  TFieldCharCase FCharCase = TFieldCharCase::fcNoChange;
  uint8_t FCompression = 0;
};

}  // namespace zeltim
