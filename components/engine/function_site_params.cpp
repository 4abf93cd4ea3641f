/*
 * Keeps a custom function's parameter collection between calls and refills it where it can. Load
 * asks Unchanged whether the collection still matches the notes in FMade; if it does, only values
 * and changed types are read into the same items, else Make builds collection and notes afresh.
 * Clearing FMade is how Make and Load bar a collection with parameters from being reused.
 */
#include "components/engine/function_site_params.h"

#include "components/definitions/engine_type_map.h"
#include "platform/win/code_page.h"

namespace zeltim {

bool TFunctionSiteParams::Unchanged(const TCustomFunctionSite& Site, uint16_t Count) const {
  // With Count 2, an emptied FMade fails here and forces Make; with Count 0 it matches, and the
  // empty collection is kept.
  if (!FParams || FMade.size() != Count || Site.Shape != FShape) return false;
  if (FParams->Count() != Count || FParams->UpdateCount() != 0) return false;
  for (int i = 0; i < FParams->Count(); ++i) {
    const auto* param = zplat::ItemAs<TZELTIMParam>(*FParams, i);
    const TMadeParam& made = FMade[size_t(i)];
    // The address alone proves little, since a new parameter can get a freed one's address; hence
    // the ID and name too.
    if (param != made.Param || param->ID() != made.ID || param->Name() != made.Name) return false;
  }
  return true;
}

void TFunctionSiteParams::Make(const TCustomFunctionSite& Site, const std::string& FunctionName,
                               uint16_t Count, const TFieldDefinition* const* Definitions,
                               const uint8_t* ValueBuffer) {
  // Dropped before loading, so a throw below leaves no collection and the next Load starts anew.
  // References from an earlier Load end here.
  FMade.clear();
  FParams.reset();
  // A new collection, so that the items' numbers are those of a first call too.
  auto params = std::make_unique<TZELTIMParams>(nullptr);
  params->LoadFromEngine(Count, Definitions, ValueBuffer);
  std::vector<TMadeParam> made;
  for (int i = 0; i < params->Count(); ++i) {
    const auto* param = zplat::ItemAs<TZELTIMParam>(*params, i);
    // One mismatch voids all the notes: this call still gets its collection, the next one a new
    // one.
    if (params->Items(i) != param) {
      made.clear();
      break;
    }
    const TFieldDefinition& definition = *Definitions[i];
    made.push_back({param, param->ID(), param->Name(), definition.DataType, definition.SubType,
                    ParamFieldType(definition.DataType, definition.SubType)});
  }
  FName = zplat::AnsiToUtf8(FunctionName);
  FShape = Site.Shape;
  FParams = std::move(params);
  FMade = std::move(made);
}

TZELTIMParams& TFunctionSiteParams::Load(const TCustomFunctionSite& Site,
                                         const std::string& FunctionName, uint16_t Count,
                                         const TFieldDefinition* const* Definitions,
                                         const uint8_t* ValueBuffer) {
  if (!Unchanged(Site, Count)) {
    Make(Site, FunctionName, Count, Definitions, ValueBuffer);
    return *FParams;
  }
  try {
    for (uint16_t i = 0; i < Count; ++i) {
      const TFieldDefinition& definition = *Definitions[i];
      TMadeParam& made = FMade[i];
      if (made.EngineType != definition.DataType || made.EngineSubType != definition.SubType) {
        made.EngineType = definition.DataType;
        made.EngineSubType = definition.SubType;
        made.Type = ParamFieldType(definition.DataType, definition.SubType);
      }
      zplat::ItemAs<TZELTIMParam>(*FParams, i)->LoadFromEngine(definition, ValueBuffer, made.Type);
    }
  } catch (...) {
    // A throw halfway leaves some items with this call's values and others with the last call's.
    FMade.clear();
    throw;
  }
  return *FParams;
}

}  // namespace zeltim
