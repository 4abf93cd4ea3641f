/*
 * Manages a table's field definitions, with creation, lookup by name and refresh. The Add and
 * Insert overloads all end in AddAt and differ only in the position and field number they pass, so
 * a rule for new items belongs there. AddAt makes the item inside an update bracket and fills it
 * through its setters. Update passes the up-to-date flag to the table's framework definitions and
 * takes it back afterwards.
 */
#include "components/definitions/zeltim_field_defs.h"

#include "platform/db/components/database_error.h"
#include "platform/db/dataset/dataset.h"

namespace zeltim {

using namespace zplat;

// The factory handed to the base makes TZELTIMFieldDef items, and the static casts in the methods
// below rest on that. The base receives the parameter, since FTable is not yet initialized when it
// is built.
TZELTIMFieldDefs::TZELTIMFieldDefs(TDataSet* Table)
    : TDefCollection(Table, [](TCollection* c) { return new TZELTIMFieldDef(c); }), FTable(Table) {}

TZELTIMFieldDef* TZELTIMFieldDefs::AddFieldDef() {
  return static_cast<TZELTIMFieldDef*>(TCollection::Add());
}

TZELTIMFieldDef* TZELTIMFieldDefs::InsertFieldDef(int InsertPos) {
  // Count itself is a valid position and means the end: with three items, 0 to 3 are accepted and
  // 4 raises.
  if (InsertPos < 0 || InsertPos > Count())
    throw Exception("List index out of bounds (" + std::to_string(InsertPos) + ")");
  return static_cast<TZELTIMFieldDef*>(TCollection::Insert(InsertPos));
}

TZELTIMFieldDef* TZELTIMFieldDefs::AddAt(int InsertPos, int FieldNo, const std::string& Name,
                                         TFieldType DataType, int Size, bool Required,
                                         const std::string& DefaultValue,
                                         const std::string& MinValue, const std::string& MaxValue,
                                         const std::string& Description, TFieldCharCase CharCase,
                                         uint8_t Compression) {
  // Tested before BeginUpdate, so this error leaves no update bracket open.
  if (Name.empty()) DatabaseError("Field name missing", FTable);
  BeginUpdate();
  // Stays null until the insert returns, so after a refused position the delete in the handler
  // does nothing.
  TZELTIMFieldDef* def = nullptr;
  try {
    def = InsertFieldDef(InsertPos);
    def->SetFieldNo(FieldNo);
    def->SetName(Name);
    def->SetDataType(DataType);
    // Must follow SetDataType, which has just stored the type's default size. A Size of 0 replaces
    // that default too, and SetSize takes it without a check.
    def->SetSize(Size);
    def->SetRequired(Required);
    def->SetDefaultValue(DefaultValue);
    def->SetMinValue(MinValue);
    def->SetMaxValue(MaxValue);
    def->SetDescription(Description);
    def->SetCharCase(CharCase);
    def->SetCompression(Compression);
  } catch (...) {
    // The item goes before the bracket closes, so the collection does not announce the change
    // while the failed item still exists.
    delete def;
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

TZELTIMFieldDef* TZELTIMFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size,
                                       bool Required, const std::string& DefaultValue,
                                       const std::string& MinValue, const std::string& MaxValue,
                                       const std::string& Description, TFieldCharCase CharCase,
                                       uint8_t Compression) {
  // Field number 0 marks a field that is not yet in the table.
  return AddAt(Count(), 0, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
               Description, CharCase, Compression);
}

TZELTIMFieldDef* TZELTIMFieldDefs::Add(int FieldNo, const std::string& Name, TFieldType DataType,
                                       int Size, bool Required, const std::string& DefaultValue,
                                       const std::string& MinValue, const std::string& MaxValue,
                                       const std::string& Description, TFieldCharCase CharCase,
                                       uint8_t Compression) {
  return AddAt(Count(), FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
               Description, CharCase, Compression);
}

// A single number before the name is a position here but a field number in Add: Insert(2, "A",
// ...) puts the item at position 2, while Add(2, "A", ...) appends it as field 2.
TZELTIMFieldDef* TZELTIMFieldDefs::Insert(int InsertPos, const std::string& Name,
                                          TFieldType DataType, int Size, bool Required,
                                          const std::string& DefaultValue,
                                          const std::string& MinValue, const std::string& MaxValue,
                                          const std::string& Description, TFieldCharCase CharCase,
                                          uint8_t Compression) {
  return AddAt(InsertPos, 0, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
               Description, CharCase, Compression);
}

TZELTIMFieldDef* TZELTIMFieldDefs::Insert(int InsertPos, int FieldNo, const std::string& Name,
                                          TFieldType DataType, int Size, bool Required,
                                          const std::string& DefaultValue,
                                          const std::string& MinValue, const std::string& MaxValue,
                                          const std::string& Description, TFieldCharCase CharCase,
                                          uint8_t Compression) {
  return AddAt(InsertPos, FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
               Description, CharCase, Compression);
}

// Never returns null: a missing name raises, and KeyFieldNumber relies on this when it reads
// FieldNo straight from the result.
TZELTIMFieldDef* TZELTIMFieldDefs::Find(std::string_view Name) const {
  TNamedItem* item = TDefCollection::Find(Name);
  if (!item) DatabaseErrorFmt("Field '%s' not found", {Name}, FTable);
  return static_cast<TZELTIMFieldDef*>(item);
}

void TZELTIMFieldDefs::Update() {
  TFieldDefs& framework = FTable->FieldDefs();
  // The flag has to go over before the update: otherwise framework definitions still marked
  // current would not learn that this collection is out of date. Copying it back afterwards leaves
  // both sides agreeing on the outcome.
  framework.SetUpdated(Updated());
  framework.Update();
  SetUpdated(framework.Updated());
}

}  // namespace zeltim
