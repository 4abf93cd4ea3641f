// The 260-byte record that describes one custom SQL function: its name, result type and
// parameter types. The get-functions hook supplies them; the parser and evaluator read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zeltim {

constexpr int MAX_FUNCTION_PARAMS = 64;
constexpr int MAX_FUNCTION_DEFINITIONS = 1024;

struct TFunctionDefinition {
  uint8_t FunctionName[129]{};  // length-prefixed, at most 128 characters
  uint8_t ResultType = 0;
  uint8_t ResultSubType = 0;
  uint8_t ParamCount = 0;                               // 0 to 64
  uint8_t ParamDefinitions[MAX_FUNCTION_PARAMS * 2]{};  // (data type, subtype) pairs

  std::string Name() const {
    return std::string(reinterpret_cast<const char*>(FunctionName + 1),
                       FunctionName[0] > 128 ? 128 : FunctionName[0]);
  }
  void SetName(const std::string& Value) {
    size_t n = Value.size() > 128 ? 128 : Value.size();
    FunctionName[0] = static_cast<uint8_t>(n);
    for (size_t i = 0; i < 128; ++i) FunctionName[i + 1] = i < n ? uint8_t(Value[i]) : 0;
  }
};
static_assert(sizeof(TFunctionDefinition) == 260);

}  // namespace zeltim
