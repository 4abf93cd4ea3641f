// The engine form of the declared functions, built when the engine activates: the engine
// calls the get-functions hook from its initialisation, and a refusal here leaves it
// inactive.
#include "components/functions/zeltim_functions.h"
#include "engine/storage/engine/function_definition.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

int TZELTIMFunctions::BuildDefinitions(TFunctionDefinition** Definitions, int Capacity) const {
  // Checked before anything is made: the records beyond the capacity have no slot.
  if (Count() > Capacity) DatabaseError("Too many custom functions");
  for (int i = 0; i < Count(); ++i) {
    const TZELTIMFunction* function = Items(i);
    auto* definition = new TFunctionDefinition();
    Definitions[i] = definition;  // the engine's from here, also when this function fails
    // Cut after the conversion, so the cut counts characters and never splits one.
    definition->SetName(Utf8ToAnsi(function->Name()));
    definition->ResultType = function->EngineResultType();
    definition->ResultSubType = function->EngineResultSubType();
    if (definition->ResultType == 0)
      DatabaseErrorFmt("No function result type for function '%s'", {function->Name()});
    const TZELTIMFunctionParams& params = function->Params();
    // ParamCount is one byte and ParamDefinitions holds two bytes per parameter.
    if (params.Count() > MAX_FUNCTION_PARAMS)
      DatabaseErrorFmt("Too many parameters for function '%s'", {function->Name()});
    definition->ParamCount = static_cast<uint8_t>(params.Count());
    for (int p = 0; p < params.Count(); ++p) {
      const TZELTIMFunctionParam* param = params.Items(p);
      definition->ParamDefinitions[2 * p] = param->EngineDataType();
      definition->ParamDefinitions[2 * p + 1] = param->EngineSubType();
      if (definition->ParamDefinitions[2 * p] == 0) {
        DatabaseErrorFmt("Function parameter data type missing for function '%s'",
                         {function->Name()});
      }
    }
  }
  return Count();
}

void TZELTIMFunctions::DefinitionsHook(void* ClientData, uint16_t& FunctionCount,
                                       TFunctionDefinition** Definitions, int32_t HighIndex) {
  const auto* functions = static_cast<const TZELTIMFunctions*>(ClientData);
  FunctionCount = static_cast<uint16_t>(functions->BuildDefinitions(Definitions, HighIndex + 1));
}

}  // namespace zeltim
