/*
 * Translates an index between lists of field names and the engine's slots of field numbers.
 * Building fills the key slots first and then marks the descending ones by comparing numbers with
 * those slots, so the two loops cannot trade places. Unpacking walks the slots once and appends to
 * both name lists in key order. In both directions the two helpers settle the pseudo-fields before
 * they look at the field definitions.
 */
#include "components/definitions/index_descriptor.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "components/definitions/engine_text.h"
#include "platform/db/components/name_list.h"
#include "platform/rtl/text_compare.h"

namespace zeltim {

using namespace zplat;

namespace {

// Find raises for an unknown name instead of returning null, so its result is used without a test.
uint16_t KeyFieldNumber(const TZELTIMFieldDefs& FieldDefs, std::string_view Name) {
  if (SameText(Name, RECORD_ID_FIELD_NAME)) return RECORD_ID_FIELD_NUM;
  if (SameText(Name, RECORD_HASH_FIELD_NAME)) return RECORD_HASH_FIELD_NUM;
  return uint16_t(FieldDefs.Find(Name)->FieldNo());
}

// The name of a key field number; empty when no field definition has it.
std::string KeyFieldName(const TZELTIMFieldDefs& FieldDefs, uint16_t Number) {
  if (Number == RECORD_ID_FIELD_NUM) return RECORD_ID_FIELD_NAME;
  if (Number == RECORD_HASH_FIELD_NUM) return RECORD_HASH_FIELD_NAME;
  // 0 is no field, whatever a definition not yet in the table says.
  if (Number == 0) return {};
  for (int i = 0; i < FieldDefs.Count(); ++i)
    if (FieldDefs.Items(i)->FieldNo() == Number) return FieldDefs.Items(i)->Name();
  return {};
}

// The separator goes in front of each name but the first: "A" and then "B" give "A;B", with
// nothing trailing.
void AppendName(std::string& List, const std::string& Name) {
  if (!List.empty()) List += ';';
  List += Name;
}

}  // namespace

TIndexDescriptor BuildEngineIndexDefinition(const TZELTIMFieldDefs& FieldDefs,
                                            const std::string& Name, bool NoKeyStatistics,
                                            TIndexCompression Compression,
                                            const std::string& DescFields, TIndexOptions Options,
                                            const std::string& Fields) {
  TIndexDefinition engine;
  engine.IndexName = ToEngineText(Name, INDEX_NAME_CAPACITY);
  engine.KeyDescending = Options & ixDescending;
  engine.KeyCaseInsensitive = Options & ixCaseInsensitive;
  engine.KeyUnique = Options & ixUnique;
  int count = 0;
  for (std::string_view field : SplitNameList(Fields)) {
    // Leaving before the lookup means that names beyond the limit are not resolved, so an unknown
    // one there raises nothing.
    if (count == MAX_KEY_FIELDS) break;
    engine.KeyFields[size_t(count++)] = KeyFieldNumber(FieldDefs, field);
  }
  engine.KeyFieldCount = uint8_t(count);
  // With Fields "A;B" numbered 1 and 2, DescFields "B" sets the flag of slot 1 alone. The inner
  // loop does not stop at a match, because a field may fill several slots. A known field that is
  // no key field marks nothing; an unknown name raises.
  for (std::string_view field : SplitNameList(DescFields)) {
    uint16_t number = KeyFieldNumber(FieldDefs, field);
    for (int i = 0; i < count; ++i)
      if (engine.KeyFields[size_t(i)] == number) engine.KeyDescendingFields[size_t(i)] = true;
  }
  engine.KeyCompressionType = uint8_t(Compression);
  engine.NoKeyStatistics = NoKeyStatistics;
  TIndexDescriptor image{};
  EncodeIndexDefinition(engine, image);
  return image;
}

TIndexDefinitionValues UnpackIndexDefinition(
    std::span<const uint8_t, INDEX_DEFINITION_SIZE> Descriptor, int Position,
    const TZELTIMFieldDefs& FieldDefs) {
  TIndexDefinition engine;
  DecodeIndexDefinition(Descriptor, engine);
  TIndexDefinitionValues values;
  values.Name = AnsiToUtf8(engine.IndexName);
  // Position alone makes an index primary; the builder likewise writes nothing for ixPrimary.
  if (Position == 0) values.Options |= ixPrimary;
  if (engine.KeyDescending) values.Options |= ixDescending;
  if (engine.KeyCaseInsensitive) values.Options |= ixCaseInsensitive;
  if (engine.KeyUnique) values.Options |= ixUnique;
  // The count byte comes from a file: never past the key field slots.
  int count = std::min<int>(engine.KeyFieldCount, MAX_KEY_FIELDS);
  for (int i = 0; i < count; ++i) {
    std::string name = KeyFieldName(FieldDefs, engine.KeyFields[size_t(i)]);
    // Later names move up when a number is skipped, so a name's place in Fields can be lower than
    // its slot.
    if (name.empty()) continue;
    AppendName(values.Fields, name);
    if (engine.KeyDescendingFields[size_t(i)]) AppendName(values.DescFields, name);
  }
  values.Compression = TIndexCompression(engine.KeyCompressionType);
  values.NoKeyStatistics = engine.NoKeyStatistics;
  return values;
}

}  // namespace zeltim
