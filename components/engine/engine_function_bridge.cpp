// The engine's custom function call passed on to OnCustomFunction: the arguments as a
// parameter collection, and the handler's Result as a std::malloc block in the engine's
// native form of the function's result type (the engine frees it).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "components/engine/engine_bridges.h"
#include "components/engine/engine_instance.h"
#include "components/params/zeltim_params.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"
#include "engine/storage/values/native_value_bytes.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/date_time.h"
#include "platform/win/code_page.h"

namespace zeltim {

namespace {

using zplat::TVariant;
using zplat::TVarType;

// A text result up to this length is stored and converted like any value; a longer one for a
// string or BLOB function is handed over whole.
constexpr size_t MAX_CONVERTED_TEXT = 512;
// The smallest result block: the longest value of undeclared length with its terminator.
constexpr size_t MIN_RESULT_BLOCK = 513;
constexpr uint8_t CONVERSION_DECIMALS = 4;

struct TFreeBlock {
  void operator()(void* Block) const { std::free(Block); }
};
using TResultBlock = std::unique_ptr<uint8_t, TFreeBlock>;

TResultBlock NewBlock(size_t Size) {
  auto* block = static_cast<uint8_t*>(std::calloc(std::max<size_t>(Size, 1), 1));
  if (block == nullptr) throw std::bad_alloc();
  return TResultBlock(block);
}

bool IsText(const TVariant& Value) { return Value.VarType() == TVarType::varString; }

// The 8-bit text of Result, when it has one that fits no converted value: the BLOB path.
bool TakesBlobPath(uint8_t ResultType, const TVariant& Value, std::string& Text) {
  if (ResultType == dtBlob) {
    if (IsText(Value)) Text = zplat::Utf8ToAnsi(Value.AsString());
    return true;
  }
  if (ResultType != dtString) return false;
  try {
    Text = zplat::Utf8ToAnsi(Value.AsString());
  } catch (const zplat::Exception&) {
    return false;  // no text form: step 5 decides
  }
  return Text.size() > MAX_CONVERTED_TEXT;
}

// Result in the engine's native form of its own kind: the type, the value's size and the
// block (at least MIN_RESULT_BLOCK bytes, and as long as a text with its terminator). False
// for kinds without a native form.
bool StoreNative(const TVariant& Value, uint8_t& Type, size_t& Size, TResultBlock& Block) {
  switch (Value.VarType()) {
    case TVarType::varSmallint:
    case TVarType::varByte:
      Block = NewBlock(MIN_RESULT_BLOCK);
      Type = dtSmallInt;
      Size = 2;
      PutNativeValue<int16_t>(Block.get(), int16_t(Value.AsInteger()));
      return true;
    case TVarType::varInteger:
      Block = NewBlock(MIN_RESULT_BLOCK);
      Type = dtInteger;
      Size = 4;
      PutNativeValue<int32_t>(Block.get(), Value.AsInteger());
      return true;
    case TVarType::varSingle:
    case TVarType::varDouble:
      Block = NewBlock(MIN_RESULT_BLOCK);
      Type = dtFloat;
      Size = 8;
      PutNativeValue<double>(Block.get(), Value.AsDouble());
      return true;
    case TVarType::varCurrency: {
      Block = NewBlock(MIN_RESULT_BLOCK);
      Type = dtBCD;
      zplat::TNativeBCD bcd;
      zplat::CurrencyToNativeBCD(CONVERSION_DECIMALS, bcd, Value.AsCurrency());
      Block.get()[0] = bcd.Precision;
      Block.get()[1] = bcd.SignSpecialPlaces;
      std::memcpy(Block.get() + 2, bcd.Fraction.data(), bcd.Fraction.size());
      Size = 2 + bcd.Fraction.size();
      return true;
    }
    case TVarType::varDate: {
      Block = NewBlock(MIN_RESULT_BLOCK);
      Type = dtTimestamp;
      Size = 8;
      int32_t day = 0;
      int32_t msecs = 0;
      zplat::DateTimeToDayAndMSecs(Value.AsDateTime(), day, msecs);
      PutNativeValue<double>(Block.get(), double(day) * zplat::MSECS_PER_DAY + msecs);
      return true;
    }
    case TVarType::varBoolean:
      Block = NewBlock(MIN_RESULT_BLOCK);
      Type = dtBoolean;
      Size = 2;
      PutNativeValue<uint16_t>(Block.get(), NormalizeBoolean(Value.AsBoolean() ? 1 : 0));
      return true;
    case TVarType::varInt64:
      Block = NewBlock(MIN_RESULT_BLOCK);
      Type = dtLargeInt;
      Size = 8;
      PutNativeValue<int64_t>(Block.get(), Value.AsInt64());
      return true;
    case TVarType::varString: {
      const std::string text = zplat::Utf8ToAnsi(Value.AsString());
      // Sized to the text: a long text answered for a non-text function must fit whole.
      Block = NewBlock(std::max(MIN_RESULT_BLOCK, text.size() + 1));
      Type = dtString;
      Size = text.size() + 1;
      std::memcpy(Block.get(), text.data(), text.size());
      return true;
    }
    default:
      // Unsigned integers, byte arrays and arrays have no value here.
      return false;
  }
}

}  // namespace

namespace bridges {

void CustomFunction(void* ClientData, const std::string& FunctionName, uint16_t ParamCount,
                    TFieldDefinition* const* ParamDefinitions, const void* ParamValues,
                    uint8_t ResultType, uint8_t ResultSubType, int32_t& ResultSize, void*& Result) {
  auto* sender = static_cast<TZELTIMEngineInstance*>(ClientData);
  Result = nullptr;
  ResultSize = 0;
  if (!sender->OnCustomFunction()) return;
  TVariant value = TVariant::Null();
  {
    TZELTIMParams params(nullptr);
    params.LoadFromEngine(ParamCount, ParamDefinitions, static_cast<const uint8_t*>(ParamValues));
    sender->OnCustomFunction()(sender, zplat::AnsiToUtf8(FunctionName), &params, value);
  }
  if (value.IsClear()) return;

  std::string text;
  if (TakesBlobPath(ResultType, value, text)) {
    if (!IsText(value)) return;
    const bool terminated = ResultType == dtString || ResultSubType == stMemo;
    const size_t size = text.size() + (terminated ? 1 : 0);
    TResultBlock block = NewBlock(size);
    std::memcpy(block.get(), text.data(), text.size());
    ResultSize = int32_t(size);
    Result = block.release();
    return;
  }

  uint8_t type = 0;
  size_t size = 0;
  TResultBlock block;
  if (!StoreNative(value, type, size, block)) return;
  if (type != ResultType) {
    const uint16_t targetSize = DataSizeForType(ResultType, ResultSubType);
    // The block holds at least MIN_RESULT_BLOCK bytes, the largest size of undeclared length.
    const size_t blockSize = std::max(MIN_RESULT_BLOCK, size);
    if (targetSize == 0 || size > UINT16_MAX) return;
    bool converted = false;
    try {
      converted =
          ConvertNativeValue(type, uint16_t(size), CONVERSION_DECIMALS, ResultType, targetSize,
                             CONVERSION_DECIMALS, std::span<uint8_t>(block.get(), blockSize));
    } catch (const zplat::Exception&) {
      converted = false;
    }
    if (!converted) return;
    size = ResultType == dtString
               ? strnlen(reinterpret_cast<const char*>(block.get()), targetSize - 1) + 1
               : targetSize;
  }
  ResultSize = int32_t(size);
  Result = block.release();
}

}  // namespace bridges
}  // namespace zeltim
