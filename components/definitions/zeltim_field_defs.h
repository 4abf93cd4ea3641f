// TZELTIMFieldDefs, a table component's collection of TZELTIMFieldDef: adding and inserting
// whole definitions (all or nothing), finding one by name, and following the table's
// framework field definitions when it is brought up to date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "components/definitions/zeltim_field_def.h"
#include "platform/db/collections/def_collection.h"

namespace zplat {
class TDataSet;
}

namespace zeltim {

class TZELTIMTable;

class TZELTIMFieldDefs : public zplat::TDefCollection {
 public:
  // The table that owns the collection; errors name it.
  zplat::TDataSet* Table() const { return FTable; }

  TZELTIMFieldDef* Items(int Index) const { return zplat::ItemAs<TZELTIMFieldDef>(*this, Index); }
  TZELTIMFieldDef* AddFieldDef();
  // "List index out of bounds (%d)" outside 0 to Count, with nothing added.
  TZELTIMFieldDef* InsertFieldDef(int InsertPos);

  // A whole definition in one update: "Field name missing" for an empty name; the type's
  // default size is replaced by Size under the size rule. A failure frees the new item.
  TZELTIMFieldDef* Add(const std::string& Name, zplat::TFieldType DataType, int Size = 0,
                       bool Required = false, const std::string& DefaultValue = {},
                       const std::string& MinValue = {}, const std::string& MaxValue = {},
                       const std::string& Description = {},
                       TFieldCharCase CharCase = TFieldCharCase::fcNoChange,
                       uint8_t Compression = 0);
  TZELTIMFieldDef* Add(int FieldNo, const std::string& Name, zplat::TFieldType DataType,
                       int Size = 0, bool Required = false, const std::string& DefaultValue = {},
                       const std::string& MinValue = {}, const std::string& MaxValue = {},
                       const std::string& Description = {},
                       TFieldCharCase CharCase = TFieldCharCase::fcNoChange,
                       uint8_t Compression = 0);
  // The same at a position (0 to Count).
  TZELTIMFieldDef* Insert(int InsertPos, const std::string& Name, zplat::TFieldType DataType,
                          int Size = 0, bool Required = false, const std::string& DefaultValue = {},
                          const std::string& MinValue = {}, const std::string& MaxValue = {},
                          const std::string& Description = {},
                          TFieldCharCase CharCase = TFieldCharCase::fcNoChange,
                          uint8_t Compression = 0);
  TZELTIMFieldDef* Insert(int InsertPos, int FieldNo, const std::string& Name,
                          zplat::TFieldType DataType, int Size = 0, bool Required = false,
                          const std::string& DefaultValue = {}, const std::string& MinValue = {},
                          const std::string& MaxValue = {}, const std::string& Description = {},
                          TFieldCharCase CharCase = TFieldCharCase::fcNoChange,
                          uint8_t Compression = 0);

  // Letter case ignored; "Field '%s' not found", the table named, when absent.
  TZELTIMFieldDef* Find(std::string_view Name) const;

  // The table's framework field definitions take this collection's up-to-date flag and are
  // brought up to date (when out of date the table refills both from the engine); this
  // collection then takes their flag.
  void Update() override;

 private:
  // Only a table makes its definition collections.
  friend class TZELTIMTable;
  explicit TZELTIMFieldDefs(zplat::TDataSet* Table);

  // Makes the item at InsertPos (Count: at the end) and fills it; frees it on failure.
  TZELTIMFieldDef* AddAt(int InsertPos, int FieldNo, const std::string& Name,
                         zplat::TFieldType DataType, int Size, bool Required,
                         const std::string& DefaultValue, const std::string& MinValue,
                         const std::string& MaxValue, const std::string& Description,
                         TFieldCharCase CharCase, uint8_t Compression);

  zplat::TDataSet* FTable;
};

}  // namespace zeltim
