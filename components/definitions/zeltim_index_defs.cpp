/*
 * Creates, names and looks up the index definitions of one table. The factory given to the base
 * class makes each new item a TZELTIMIndexDef, which the static casts below rely on. Add fills an
 * item through its setters, in an order that matters because they affect each other. Failures are
 * raised through DatabaseErrorFmt with FTable.
 */
#include "components/definitions/zeltim_index_defs.h"

#include "components/definitions/update_bracket.h"
#include "platform/db/components/database_error.h"
#include "platform/db/dataset/dataset.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

using namespace zplat;

TZELTIMIndexDefs::TZELTIMIndexDefs(TDataSet* Table)
    : TDefCollection(Table, [](TCollection* c) { return new TZELTIMIndexDef(c); }), FTable(Table) {}

TZELTIMIndexDef* TZELTIMIndexDefs::AddIndexDef() {
  return static_cast<TZELTIMIndexDef*>(TCollection::Add());
}

TZELTIMIndexDef* TZELTIMIndexDefs::Add(const std::string& Name, const std::string& Fields,
                                       TIndexOptions Options, const std::string& DescFields,
                                       TIndexCompression Compression, bool NoKeyStatistics) {
  // Checked before the update starts, so a duplicate name leaves the collection untouched.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt("Duplicate index name '%s'", {Name}, FTable);
  TZELTIMIndexDef* def = nullptr;
  InUpdate(this, [&] {
    try {
      def = AddIndexDef();
      def->SetName(Name);
      def->SetFields(Fields);
      def->SetDescFields(DescFields);
      // SetOptions replaces the whole value, so the ixDescending that SetDescFields may just have
      // added is merged in. Running after SetFields, which clears ixExpression, it also lets an
      // expression index keep that flag.
      def->SetOptions(TIndexOptions(Options | (def->Options() & ixDescending)));
      def->SetCompression(Compression);
      def->SetNoKeyStatistics(NoKeyStatistics);
    } catch (...) {
      // Still nullptr when AddIndexDef itself threw, and deleting that does nothing.
      delete def;
      throw;
    }
  });
  return def;
}

TZELTIMIndexDef* TZELTIMIndexDefs::Find(std::string_view Name) const {
  TNamedItem* item = TDefCollection::Find(Name);
  if (!item) DatabaseErrorFmt("Index '%s' not found", {Name}, FTable);
  return static_cast<TZELTIMIndexDef*>(item);
}

TZELTIMIndexDef* TZELTIMIndexDefs::GetIndexForFields(std::string_view Fields,
                                                     bool CaseInsensitive) {
  Update();
  // Without CaseInsensitive, indexes that ignore case qualify too.
  auto eligible = [&](const TZELTIMIndexDef* def) {
    if (def->Options() & ixExpression) return false;
    return !CaseInsensitive || (def->Options() & ixCaseInsensitive);
  };
  // A full pass for exact matches comes first, so for "A" an index on "A" wins even when one on
  // "A;B" stands before it.
  for (int i = 0; i < Count(); ++i) {
    TZELTIMIndexDef* def = Items(i);
    if (eligible(def) && SameText(def->Fields(), Fields)) return def;
  }
  for (int i = 0; i < Count(); ++i) {
    TZELTIMIndexDef* def = Items(i);
    if (!eligible(def)) continue;
    // "A" must not match an index on a field "AB": the list has to go on with ";".
    std::string fields = def->Fields();
    if (fields.size() > Fields.size() && fields[Fields.size()] == ';' &&
        SameText(std::string_view(fields).substr(0, Fields.size()), Fields))
      return def;
  }
  return nullptr;
}

TZELTIMIndexDef* TZELTIMIndexDefs::FindIndexForFields(std::string_view Fields) {
  TZELTIMIndexDef* def = GetIndexForFields(Fields, false);
  if (!def) DatabaseErrorFmt("No index for fields '%s'", {Fields}, FTable);
  return def;
}

}  // namespace zeltim
