// Custom functions: the arguments go to the engine's custom function callback as a record
// (a presence byte and the value per parameter) described by one field definition each,
// and the callback's result becomes the node's value.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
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

// What a parameter's name is made of, as far as it can change on a kept tree: another node in
// the argument's place, another kind of node, another field or data source behind it.
struct TArgumentKey {
  const TExpToken* Node = nullptr;
  TExpTokenType Type = etNULL;
  const TExpDataSource* Source = nullptr;
  std::string FieldName;
  std::string SourceAlias;

  bool Describes(const TExpToken& Argument) const {
    return Node == &Argument && Type == Argument.TokenType() &&
           (Type != etFIELD ||
            (Source == Argument.DataSource() && FieldName == Argument.FieldName() &&
             SourceAlias == Argument.SourceAlias()));
  }
};

TArgumentKey KeyOf(const TExpToken& Argument) {
  if (Argument.TokenType() != etFIELD) return {&Argument, Argument.TokenType(), nullptr, {}, {}};
  return {&Argument, Argument.TokenType(), Argument.DataSource(), Argument.FieldName(),
          Argument.SourceAlias()};
}

// What one custom function node keeps between its calls: the definition found for it, the
// parameter definitions with their names, the parameter record and the site the host keeps its
// own state in. Row after row only the values change; a parameter definition is made again when
// its argument's form changes, everything when the engine's function table or the node's
// function does.
struct TCustomCallState final : TExpNodeCache {
  uint64_t Generation = 0;  // of the engine's function table Definition was found in
  std::string Literal;      // the node's function name Definition was found for
  const TFunctionDefinition* Definition = nullptr;
  std::string Name;  // the literal in upper case, as the host gets it
  std::vector<TArgumentKey> Keys;
  std::vector<TFieldDefinition> Params;
  std::vector<const TFieldDefinition*> Slots;
  std::vector<uint8_t> Record;
  TCustomFunctionSite Site;
  bool InUse = false;
};

// The node's state, made on its first call. A call made while the node's own call is still
// running (the host evaluating the same node again) gets a state of its own, leaving its
// caller's untouched.
class TCustomCallHold {
 public:
  explicit TCustomCallHold(TExpToken& Token) {
    // The exact class: cheaper than a cast that searches the class tree, on every row.
    TExpNodeCache* cache = Token.EvaluationCache();
    FState = cache != nullptr && typeid(*cache) == typeid(TCustomCallState)
                 ? static_cast<TCustomCallState*>(cache)
                 : nullptr;
    if (FState == nullptr) {
      auto made = std::make_unique<TCustomCallState>();
      FState = made.get();
      Token.SetEvaluationCache(std::move(made));
    } else if (FState->InUse) {
      FSpare = std::make_unique<TCustomCallState>();
      FState = FSpare.get();
    }
    FState->InUse = true;
  }
  ~TCustomCallHold() { FState->InUse = false; }
  TCustomCallHold(const TCustomCallHold&) = delete;
  TCustomCallHold& operator=(const TCustomCallHold&) = delete;
  TCustomCallState& operator*() const { return *FState; }

 private:
  std::unique_ptr<TCustomCallState> FSpare;
  TCustomCallState* FState;
};

// Finds the definition again only when the engine's function table or the node's name changed:
// the engine frees its definitions on Reset, which gives the table a new generation.
void FindDefinition(TCustomCallState& State, const TExpToken& Token, const TDataEngine& Engine) {
  if (State.Generation == Engine.FunctionGeneration() && State.Literal == Token.TokenLiteral()) {
    return;
  }
  State.Definition = Engine.GetFunctionDefinitionByName(Token.TokenLiteral());
  State.Generation = Engine.FunctionGeneration();
  State.Literal = Token.TokenLiteral();
  State.Name = State.Literal;
  for (char& c : State.Name) c = char(std::toupper(static_cast<unsigned char>(c)));
  State.Params.clear();
  State.Keys.clear();
  State.Slots.clear();
  ++State.Site.Shape;
}

// Brings the parameter definitions in line with the evaluated arguments and answers whether
// any of them changed. Each starts as a new one would when its argument is another one.
bool FitDefinitions(TCustomCallState& State, const TExpToken& Token, int32_t ParamCount) {
  bool changed = false;
  if (State.Params.size() != size_t(ParamCount) || State.Slots.empty()) {
    State.Params.assign(size_t(ParamCount), TFieldDefinition{});
    State.Keys.assign(size_t(ParamCount), TArgumentKey{});
    changed = true;
  }
  uint16_t offset = 0;
  for (int32_t n = 1; n <= ParamCount; ++n) {
    const TExpToken& argument = *Token.GetArgumentExpToken(n - 1);
    TFieldDefinition& param = State.Params[size_t(n - 1)];
    if (!State.Keys[size_t(n - 1)].Describes(argument)) {
      param = TFieldDefinition{};
      param.FieldNum = uint16_t(n);
      param.FieldName = ParamName(argument, n);
      State.Keys[size_t(n - 1)] = KeyOf(argument);
      changed = true;
    }
    const uint8_t type = argument.ParamDataType();
    const uint8_t subType = argument.ParamSubType();
    const auto size = uint16_t(std::max(argument.ParamDataSize(), 0));
    const uint8_t decimals = argument.DataDecimals();
    if (param.DataType != type || param.SubType != subType || param.DataSize != size ||
        param.DataDecimals != decimals || param.Offset != offset) {
      param.DataType = type;
      param.SubType = subType;
      param.DataSize = size;
      param.DataDecimals = decimals;
      param.Offset = offset;
      changed = true;
    }
    offset = uint16_t(offset + size + 1);
  }
  if (changed) {
    State.Slots.clear();
    for (const TFieldDefinition& param : State.Params) State.Slots.push_back(&param);
    // The host's list must never be empty, even for a function without parameters.
    if (State.Slots.empty()) State.Slots.push_back(nullptr);
  }
  return changed;
}

}  // namespace

void EvaluateCustomFunction(TExpToken& Token, const void* RecordData, void* ClientData,
                            pEvaluateFieldCallback FieldCallback, int32_t LocaleID) {
  TDataEngine& engine = *GetDataEngine();
  TCustomCallHold hold(Token);
  TCustomCallState& state = *hold;
  FindDefinition(state, Token, engine);
  const TFunctionDefinition* definition = state.Definition;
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

  if (FitDefinitions(state, Token, paramCount)) ++state.Site.Shape;
  std::vector<uint8_t>& record = state.Record;
  record.assign(size_t(recordSize), 0);
  for (int32_t i = 0; i < paramCount; ++i) {
    const TFieldDefinition& param = state.Params[size_t(i)];
    // A NULL or blank parameter keeps its zeroed presence and value bytes.
    if (param.DataSize > 0 &&
        WriteParamValue(*Token.GetArgumentExpToken(i), param, &record[param.Offset + 1u])) {
      record[param.Offset] = 1;
    } else if (param.DataSize > 0) {
      std::memset(&record[param.Offset + 1u], 0, param.DataSize);
    }
  }

  int32_t resultSize = 0;
  void* result = nullptr;
  bool taken = false;
  try {
    engine.CustomFunction(state.Name, uint16_t(paramCount), state.Slots.data(), record.data(),
                          Token.DataType(), Token.SubType(), state.Site, resultSize, result);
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
