// Custom functions: the arguments go to the engine's custom function callback as a record
// (a presence byte and the value per parameter) described by one field definition each,
// and the callback's result becomes the node's value.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/expr/tree/exp_data_source.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {
namespace {

// Offsets in a field definition are 16 bits, so the whole record must stay below this.
constexpr int64_t MAX_PARAM_RECORD_SIZE = UINT16_MAX;

std::string ParamName(const TExpToken& Argument, int32_t Number) {
  std::string name;
  if (Argument.TokenType() == etFIELD) {
    if (Argument.DataSource() != nullptr) name = Argument.DataSource()->DataSourceTableName();
    if (name.empty()) name = Argument.SourceAlias();
    name += "_" + Argument.FieldName() + "_" + std::to_string(Number);
  } else {
    name = "Param_" + std::to_string(Number);
  }
  if (name.size() > FIELD_NAME_CAPACITY) name.resize(FIELD_NAME_CAPACITY);
  return name;
}

// Writes the value after the presence byte and answers whether the parameter is present.
// A text loses its trailing blanks (a fixed-length one keeps them) and an empty one is
// passed as NULL.
bool WriteParamValue(const TExpToken& Argument, const TFieldDefinition& Definition,
                     uint8_t* Target) {
  if (Argument.IsNull()) return false;
  Argument.CopyParamValue(Target);
  if (Definition.DataType != dtString) return true;
  if (Definition.DataSize == 0) return false;
  // The text ends within its size, even from a damaged record.
  Target[Definition.DataSize - 1] = 0;
  size_t length = strnlen(reinterpret_cast<const char*>(Target), Definition.DataSize);
  if (Definition.SubType != stFixedChar) {
    while (length > 0 && Target[length - 1] == ' ') Target[--length] = 0;
  }
  return length > 0;
}

// Takes the callback's result into the node. Texts and BLOBs take the result's size;
// other types keep the node's own size, so a long result cannot grow them.
bool TakeResult(TExpToken& Token, const uint8_t* Result, int32_t ResultSize) {
  if (Result == nullptr || ResultSize < 0) return false;
  const bool sized = IsTextType(Token.DataType());
  if (sized) {
    if (ResultSize > MAX_COMPUTED_TEXT_SIZE) return false;
    Token.SetDataSize(std::max(ResultSize, 1));
  }
  const size_t size = Token.DataSize() > 0 && Token.Value() != nullptr ? Token.DataSize() : 0;
  const size_t count = std::min(size, size_t(ResultSize));
  if (count > 0) std::memcpy(Token.Value(), Result, count);
  if (size > count) std::memset(Token.Value() + count, 0, size - count);
  const bool text =
      Token.DataType() == dtString || (Token.DataType() == dtBlob && Token.SubType() == stMemo);
  if (text && size > 0) Token.Value()[size - 1] = 0;
  Token.SetIsNull(false);
  return true;
}

struct TFreeResult {
  void operator()(void* Block) const { std::free(Block); }
};

// What one call hands the callback: the parameter definitions, the list of them and the
// parameter record. Kept per thread and call depth and refilled row after row, so that a
// call allocates nothing once the first rows have sized it; a callback that evaluates a
// custom function again gets the next depth's, leaving its caller's untouched.
struct TCallBuffers {
  std::vector<TFieldDefinition> Params;
  std::vector<TFieldDefinition*> Slots;
  std::vector<uint8_t> Record;
  std::string Name;
};

class TCallBuffersHold {
 public:
  TCallBuffersHold() {
    if (fDepth == fPool.size()) fPool.push_back(std::make_unique<TCallBuffers>());
    FBuffers = fPool[fDepth++].get();
  }
  ~TCallBuffersHold() { --fDepth; }
  TCallBuffersHold(const TCallBuffersHold&) = delete;
  TCallBuffersHold& operator=(const TCallBuffersHold&) = delete;
  TCallBuffers& operator*() const { return *FBuffers; }
  TCallBuffers* operator->() const { return FBuffers; }

 private:
  static thread_local std::vector<std::unique_ptr<TCallBuffers>> fPool;
  static thread_local size_t fDepth;
  TCallBuffers* FBuffers;
};
thread_local std::vector<std::unique_ptr<TCallBuffers>> TCallBuffersHold::fPool;
thread_local size_t TCallBuffersHold::fDepth = 0;

}  // namespace

void EvaluateCustomFunction(TExpToken& Token, const void* RecordData, void* ClientData,
                            pEvaluateFieldCallback FieldCallback, int32_t LocaleID) {
  // Looked up for every row: the engine frees its definitions on Reset, so a kept one could
  // be gone.
  TDataEngine& engine = *GetDataEngine();
  const TFunctionDefinition* definition = engine.GetFunctionDefinitionByName(Token.TokenLiteral());
  Token.SetFunctionDefinition(definition);
  if (definition == nullptr || definition->ParamCount != Token.ArgumentCount()) {
    WriteNullResult(Token);
    return;
  }
  const int32_t paramCount = definition->ParamCount;
  const TEvaluationContext context{RecordData, ClientData, FieldCallback, LocaleID};
  int64_t recordSize = 0;
  for (int32_t i = 0; i < paramCount; ++i) {
    TExpToken* argument = Token.GetArgumentExpToken(i);
    if (argument == nullptr) {
      WriteNullResult(Token);
      return;
    }
    EvaluateNode(argument, context);
    recordSize += int64_t(std::max(argument->ParamDataSize(), 0)) + 1;
  }
  if (recordSize > MAX_PARAM_RECORD_SIZE) {
    WriteNullResult(Token);
    return;
  }

  TCallBuffersHold buffers;
  std::vector<uint8_t>& record = buffers->Record;
  record.assign(size_t(recordSize), 0);
  // Every definition starts as a new one would, whatever the last call left in it.
  buffers->Params.resize(size_t(paramCount));
  buffers->Slots.resize(size_t(std::max(paramCount, 1)));
  uint16_t offset = 0;
  for (int32_t n = 1; n <= paramCount; ++n) {
    const TExpToken& argument = *Token.GetArgumentExpToken(n - 1);
    TFieldDefinition& param = buffers->Params[size_t(n - 1)];
    param = TFieldDefinition{};
    param.FieldNum = uint16_t(n);
    param.FieldName = ParamName(argument, n);
    param.DataType = argument.ParamDataType();
    param.SubType = argument.ParamSubType();
    param.DataSize = uint16_t(std::max(argument.ParamDataSize(), 0));
    param.DataDecimals = argument.DataDecimals();
    param.Offset = offset;
    if (param.DataSize > 0 && WriteParamValue(argument, param, &record[offset + 1u])) {
      record[offset] = 1;
    } else if (param.DataSize > 0) {
      // A NULL or blank parameter keeps zeroed value bytes.
      std::memset(&record[offset + 1u], 0, param.DataSize);
    }
    offset = uint16_t(offset + param.DataSize + 1);
    buffers->Slots[size_t(n - 1)] = &param;
  }

  std::string& name = buffers->Name;
  name = Token.TokenLiteral();
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  int32_t resultSize = 0;
  void* result = nullptr;
  bool taken = false;
  try {
    engine.CustomFunction(name, uint16_t(paramCount), buffers->Slots.data(), record.data(),
                          Token.DataType(), Token.SubType(), resultSize, result);
    std::unique_ptr<void, TFreeResult> owned(result);
    result = nullptr;
    taken = TakeResult(Token, static_cast<const uint8_t*>(owned.get()), resultSize);
  } catch (...) {
    // A failing function makes its value NULL; the statement goes on. A buffer the callback
    // allocated before it raised is released.
    std::free(result);
    taken = false;
  }
  if (!taken) WriteNullResult(Token);
}

}  // namespace zeltim
