// The parameter collection one place that calls a custom function keeps for the handler: made
// from the engine's parameter definitions when they take a new shape, and after that only given
// each call's values, for as long as the handler leaves the collection as it was made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/params/zeltim_params.h"
#include "engine/storage/engine/engine_callbacks.h"

namespace zeltim {

class TFunctionSiteParams final : public TCustomFunctionSiteState {
 public:
  // The call's parameters, each as LoadFromEngine on a new collection gives it. The kept
  // collection is reused when the site's shape is the one it was made for and the handler
  // left the same parameters under the same names; else a new one is made. Whatever a failed
  // reading leaves is never reused.
  TZELTIMParams& Load(const TCustomFunctionSite& Site, const std::string& FunctionName,
                      uint16_t Count, const TFieldDefinition* const* Definitions,
                      const uint8_t* ValueBuffer);
  // The function's name in UTF-8, as of the last Load.
  const std::string& Name() const { return FName; }

 private:
  // One parameter as it was made: which item, and its name; and the engine type its values
  // last came in, with the parameter type that gives, so that a refill maps it only anew.
  struct TMadeParam {
    const TZELTIMParam* Param;
    int ID;
    std::string Name;
    uint8_t EngineType;
    uint8_t EngineSubType;
    zplat::TFieldType Type;
  };

  bool Unchanged(const TCustomFunctionSite& Site, uint16_t Count) const;
  void Make(const TCustomFunctionSite& Site, const std::string& FunctionName, uint16_t Count,
            const TFieldDefinition* const* Definitions, const uint8_t* ValueBuffer);

  uint32_t FShape = 0;
  std::string FName;
  std::unique_ptr<TZELTIMParams> FParams;
  // Empty when the collection may not be reused: a parameter sharing another's name takes
  // its value from that one, which a refill could not give back as a new collection would.
  std::vector<TMadeParam> FMade;
};

}  // namespace zeltim
