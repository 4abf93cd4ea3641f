/*
 * Keeps the descriptions of a dataset's indexes and finds one that serves a given list of fields.
 * Setters report each change with Changed(false), while Add and Assign group theirs into one
 * update that is closed on failure too. The field search compares whole lists first and leading
 * parts second, and returns null when nothing fits; the Find methods turn a missing result into a
 * database error.
 */
#include "platform/db/defs/index_defs.h"

#include "platform/db/components/database_error.h"
#include "platform/rtl/text_compare.h"

namespace zplat {

TIndexDef::TIndexDef(TCollection* Collection) : TNamedItem(Collection) {}

void TIndexDef::SetFields(const std::string& Value) {
  FFields = Value;
  Changed(false);
}

void TIndexDef::SetDescFields(const std::string& Value) {
  FDescFields = Value;
  Changed(false);
}

void TIndexDef::SetCaseInsFields(const std::string& Value) {
  FCaseInsFields = Value;
  Changed(false);
}

void TIndexDef::SetExpression(const std::string& Value) {
  FExpression = Value;
  Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions Value) {
  FOptions = Value;
  Changed(false);
}

void TIndexDef::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TIndexDef*>(Source);
  if (!other) return TNamedItem::Assign(Source);
  // The update must be closed on both paths, or the collection would stay locked in it after an
  // exception.
  if (Collection()) Collection()->BeginUpdate();
  try {
    SetName(other->Name());
    FFields = other->FFields;
    FDescFields = other->FDescFields;
    FCaseInsFields = other->FCaseInsFields;
    FExpression = other->FExpression;
    FOptions = other->FOptions;
    Changed(false);
  } catch (...) {
    if (Collection()) Collection()->EndUpdate();
    throw;
  }
  if (Collection()) Collection()->EndUpdate();
}

TIndexDefs::TIndexDefs(TComponent* DataSet)
    : TDefCollection(DataSet, [](TCollection* c) { return new TIndexDef(c); }) {}

TIndexDef* TIndexDefs::Add(const std::string& Name, const std::string& Fields,
                           TIndexOptions Options) {
  BeginUpdate();
  TIndexDef* def = nullptr;
  try {
    def = AddIndexDef();
    def->SetName(Name);
    def->SetFields(Fields);
    def->SetOptions(Options);
  } catch (...) {
    // The unfinished definition goes before the update ends; a null def is harmless to delete.
    delete def;
    EndUpdate();
    throw;
  }
  EndUpdate();
  return def;
}

TIndexDef* TIndexDefs::Find(std::string_view Name) const {
  TNamedItem* item = TDefCollection::Find(Name);
  if (!item) DatabaseErrorFmt("Index '%s' not found", {Name}, DataSet());
  return static_cast<TIndexDef*>(item);
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view Fields, bool CaseInsensitive) {
  Update();
  // Expression indexes have no plain field list to compare. A case-insensitive index is still
  // accepted when CaseInsensitive is false.
  auto eligible = [&](const TIndexDef* def) {
    if (def->Options() & ixExpression) return false;
    return !CaseInsensitive || (def->Options() & ixCaseInsensitive);
  };
  // A separate first pass, so an exact match wins even when a longer index stands before it.
  for (int i = 0; i < Count(); ++i) {
    TIndexDef* def = Items(i);
    if (eligible(def) && SameText(def->Fields(), Fields)) return def;
  }
  for (int i = 0; i < Count(); ++i) {
    TIndexDef* def = Items(i);
    std::string_view fields = def->Fields();
    // The length check also guarantees that the character after the prefix exists. For "A;B", the
    // list "A;B;C" has ";" at position 3 and fits, while "A;BC" has "C" there and doesn't.
    if (!eligible(def) || fields.size() <= Fields.size()) continue;
    if (SameText(fields.substr(0, Fields.size()), Fields) && fields[Fields.size()] == ';')
      return def;
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(std::string_view Fields) {
  TIndexDef* def = GetIndexForFields(Fields, false);
  if (!def) DatabaseErrorFmt("No index for fields '%s'", {Fields}, DataSet());
  return def;
}

}  // namespace zplat
