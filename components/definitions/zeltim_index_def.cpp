/*
 * Keeps the key of an index in one string, FFieldExpression, which holds either a field list or an
 * expression; ixExpression in FOptions decides how it is read. The setters skip values that change
 * nothing, apply the couplings between key fields, descending fields and options, and then report
 * the change. The constructor and AssignFrom write the members directly, past those couplings.
 * Assign copies into this definition and AssignTo out of it, each inside an update of the
 * receiving collection.
 */
#include "components/definitions/zeltim_index_def.h"

#include "components/definitions/update_bracket.h"

namespace zeltim {

using namespace zplat;

TZELTIMIndexDef::TZELTIMIndexDef(TCollection* Collection) : TNamedItem(Collection) {}

TZELTIMIndexDef::TZELTIMIndexDef(TCollection* Collection, const std::string& Name,
                                 const std::string& Fields, TIndexOptions Options,
                                 const std::string& DescFields, TIndexCompression Compression,
                                 bool NoKeyStatistics)
    : TNamedItem(Collection),
      FFieldExpression(Fields),
      FDescFields(DescFields),
      FOptions(Options),
      FCompression(Compression),
      FNoKeyStatistics(NoKeyStatistics) {
  // The initialiser list has filled the members by now, so anything SetName sets off sees the
  // whole definition.
  SetName(Name);
}

std::string TZELTIMIndexDef::Fields() const {
  return (FOptions & ixExpression) ? std::string() : FFieldExpression;
}

void TZELTIMIndexDef::SetFields(const std::string& Value) {
  // Equal text still counts as a change while ixExpression is set: with "A" stored as an
  // expression, SetFields("A") turns Fields() from empty into "A".
  if (Value == FFieldExpression && !(FOptions & ixExpression)) return;
  FOptions = TIndexOptions(FOptions & ~ixExpression);
  FFieldExpression = Value;
  Changed(false);
}

void TZELTIMIndexDef::SetDescFields(const std::string& Value) {
  if (Value == FDescFields) return;
  // One way only: emptying the descending fields leaves ixDescending set.
  if (!Value.empty()) FOptions = TIndexOptions(FOptions | ixDescending);
  FDescFields = Value;
  Changed(false);
}

void TZELTIMIndexDef::SetOptions(TIndexOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  // Fields() is read after FOptions has its new value. With key "A;B", adding ixDescending gives
  // "A;B" as descending fields; if Value also holds ixExpression, they stay empty.
  if ((FOptions & ixDescending) && FDescFields.empty()) FDescFields = Fields();
  Changed(false);
}

std::string TZELTIMIndexDef::DisplayName() const {
  if (Name().empty() && (FOptions & ixPrimary)) return "<Primary>";
  return Name();
}

void TZELTIMIndexDef::AssignFrom(const std::string& Name, const std::string& Fields,
                                 const std::string& DescFields, TIndexOptions Options,
                                 TIndexCompression Compression, bool NoKeyStatistics) {
  InUpdate(Collection(), [&] {
    SetName(Name);
    // Copied as they are: the setters' couplings would change what the source holds.
    FFieldExpression = Fields;
    FDescFields = DescFields;
    FOptions = Options;
    FCompression = Compression;
    FNoKeyStatistics = NoKeyStatistics;
    Changed(false);
  });
}

void TZELTIMIndexDef::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TZELTIMIndexDef*>(Source)) {
    // Passes the raw FFieldExpression, as Fields() would lose the text of an expression index.
    AssignFrom(other->Name(), other->FFieldExpression, other->FDescFields, other->FOptions,
               other->FCompression, other->FNoKeyStatistics);
  } else if (auto* def = dynamic_cast<TIndexDef*>(Source)) {
    AssignFrom(def->Name(), def->Fields(), def->DescFields(), def->Options(),
               TIndexCompression::icNone, false);
  } else {
    // Not the named item's Assign: it would take any named item's name.
    TPersistent::Assign(Source);
  }
}

void TZELTIMIndexDef::AssignTo(TPersistent* Dest) {
  auto* def = dynamic_cast<TIndexDef*>(Dest);
  if (!def) return TNamedItem::AssignTo(Dest);
  InUpdate(def->Collection(), [&] {
    def->SetName(Name());
    def->SetFields(Fields());
    def->SetDescFields(FDescFields);
    // Options go last, so they are set after anything the setters before them may do to the flags.
    def->SetOptions(FOptions);
  });
}

}  // namespace zeltim
