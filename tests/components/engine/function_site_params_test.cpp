// The parameters a calling place keeps for the custom function handler: refilled call after
// call under one shape, they must read as a collection made anew from the same definitions and
// values would, also when a parameter's engine type changes from one call to the next.
#include "components/engine/function_site_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {
namespace {

// One parameter's engine form at one call: type, subtype, value size and value (none: NULL).
struct TArgument {
  uint8_t Type;
  uint8_t SubType;
  uint16_t Size;
  std::vector<uint8_t> Value;
};

template <typename T>
TArgument NativeArgument(uint8_t Type, T Value) {
  TArgument argument{Type, 0, uint16_t(sizeof(T)), std::vector<uint8_t>(sizeof(T))};
  PutNativeValue<T>(argument.Value.data(), Value);
  return argument;
}

TArgument TextArgument(const std::string& Value, uint16_t Size = 12) {
  TArgument argument{dtString, 0, Size, std::vector<uint8_t>(Size, 0)};
  std::memcpy(argument.Value.data(), Value.data(), Value.size());
  return argument;
}

TArgument NullArgument(uint8_t Type, uint16_t Size) { return {Type, 0, Size, {}}; }

// The definitions and the value record of one call.
struct TCall {
  std::vector<TFieldDefinition> Definitions;
  std::vector<const TFieldDefinition*> Slots;
  std::vector<uint8_t> Record;

  explicit TCall(const std::vector<TArgument>& Arguments) {
    uint16_t offset = 0;
    for (const TArgument& argument : Arguments) {
      TFieldDefinition definition;
      definition.FieldNum = uint16_t(Definitions.size() + 1);
      definition.FieldName = "Param_" + std::to_string(Definitions.size() + 1);
      definition.DataType = argument.Type;
      definition.SubType = argument.SubType;
      definition.DataSize = argument.Size;
      definition.Offset = offset;
      Definitions.push_back(definition);
      offset = uint16_t(offset + argument.Size + 1);
    }
    Record.assign(offset, 0);
    for (size_t i = 0; i < Arguments.size(); ++i) {
      if (Arguments[i].Value.empty()) continue;
      Record[Definitions[i].Offset] = 1;
      std::memcpy(&Record[Definitions[i].Offset + 1u], Arguments[i].Value.data(),
                  Arguments[i].Value.size());
    }
    for (const TFieldDefinition& definition : Definitions) Slots.push_back(&definition);
  }
  uint16_t Count() const { return uint16_t(Definitions.size()); }
};

std::string Seen(const TZELTIMParams& Params) {
  std::string seen;
  for (int i = 0; i < Params.Count(); ++i) {
    const auto* param = zplat::ItemAs<TZELTIMParam>(Params, i);
    seen += param->Name() + " type " + std::to_string(int(param->DataType())) +
            (param->IsNull() ? " NULL" : " = " + param->Value().AsString()) + "; ";
  }
  return seen;
}

TEST(FunctionSiteParams, RefilledParametersReadAsNewOnesWhateverTheTypeOfEachCall) {
  // The first parameter changes its type (and is NULL now and then); the second keeps it.
  const std::vector<std::vector<TArgument>> calls = {
      {NativeArgument<int32_t>(dtInteger, 7), TextArgument("first")},
      {NullArgument(dtInteger, 4), TextArgument("second")},
      {TextArgument("now text"), NullArgument(dtString, 12)},
      {NativeArgument<int32_t>(dtInteger, -3), TextArgument("")},
      {NativeArgument<double>(dtFloat, 2.5), TextArgument("fifth")},
      {NativeArgument<int16_t>(dtSmallInt, 12), TextArgument("sixth")},
      {NativeArgument<uint16_t>(dtBoolean, 1), TextArgument("seventh")},
      {NativeArgument<int64_t>(dtLargeInt, 5000000000), TextArgument("eighth")},
      {NullArgument(dtFloat, 8), TextArgument("ninth")},
      {NativeArgument<int32_t>(dtInteger, 10), TextArgument("tenth")},
  };
  TCustomFunctionSite site;
  site.Shape = 1;
  TFunctionSiteParams kept;
  for (size_t n = 0; n < calls.size(); ++n) {
    SCOPED_TRACE(n);
    const TCall call(calls[n]);
    TZELTIMParams& params =
        kept.Load(site, "F", call.Count(), call.Slots.data(), call.Record.data());
    TZELTIMParams fresh(nullptr);
    fresh.LoadFromEngine(call.Count(), call.Slots.data(), call.Record.data());
    EXPECT_EQ(Seen(params), Seen(fresh));
  }
}

}  // namespace
}  // namespace zeltim
