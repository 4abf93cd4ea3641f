// The engine's custom function call passed on to OnCustomFunction: the arguments as a
// parameter collection, and the handler's Result as a std::malloc block in the engine's
// native form of the function's result type (the engine frees it).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "components/engine/engine_bridges.h"
#include "components/engine/engine_instance.h"
#include "components/engine/function_site_params.h"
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
// The smallest native form: the longest value of undeclared length with its terminator.
constexpr size_t MIN_NATIVE_BYTES = 513;
constexpr uint8_t CONVERSION_DECIMALS = 4;

struct TFreeBlock {
  void operator()(void* Block) const { std::free(Block); }
};
using TResultBlock = std::unique_ptr<uint8_t, TFreeBlock>;

// A std::malloc block holding Bytes, as the engine takes a result over.
TResultBlock NewBlock(std::span<const uint8_t> Bytes) {
  auto* block = static_cast<uint8_t*>(std::malloc(std::max<size_t>(Bytes.size(), 1)));
  if (block == nullptr) throw std::bad_alloc();
  if (!Bytes.empty()) std::memcpy(block, Bytes.data(), Bytes.size());
  return TResultBlock(block);
}

// Where a result takes its native form and is converted: at least MIN_NATIVE_BYTES long and
// as long as a text with its terminator. A value of a fixed size needs no heap. Only what a
// conversion reads beyond the value is zeroed, and only when there is one.
class TNativeBytes {
 public:
  TNativeBytes() = default;
  TNativeBytes(const TNativeBytes&) = delete;
  TNativeBytes& operator=(const TNativeBytes&) = delete;

  uint8_t* Make(size_t Size) {
    if (Size <= FFixed.size()) {
      FBytes = FFixed;
    } else {
      FLong.resize(Size);
      FBytes = FLong;
    }
    return FBytes.data();
  }
  // The whole space, zero after the value's Size bytes.
  std::span<uint8_t> ZeroedAfter(size_t Size) {
    std::fill(FBytes.begin() + std::ptrdiff_t(std::min(Size, FBytes.size())), FBytes.end(), 0);
    return FBytes;
  }
  std::span<uint8_t> Bytes() const { return FBytes; }

 private:
  std::array<uint8_t, MIN_NATIVE_BYTES> FFixed;
  std::vector<uint8_t> FLong;
  std::span<uint8_t> FBytes;
};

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

// Result in the engine's native form of its own kind: the type, the value's size and its
// bytes. False for kinds without a native form.
bool StoreNative(const TVariant& Value, uint8_t& Type, size_t& Size, TNativeBytes& Native) {
  switch (Value.VarType()) {
    case TVarType::varSmallint:
    case TVarType::varByte:
      Type = dtSmallInt;
      Size = 2;
      PutNativeValue<int16_t>(Native.Make(MIN_NATIVE_BYTES), int16_t(Value.AsInteger()));
      return true;
    case TVarType::varInteger:
      Type = dtInteger;
      Size = 4;
      PutNativeValue<int32_t>(Native.Make(MIN_NATIVE_BYTES), Value.AsInteger());
      return true;
    case TVarType::varSingle:
    case TVarType::varDouble:
      Type = dtFloat;
      Size = 8;
      PutNativeValue<double>(Native.Make(MIN_NATIVE_BYTES), Value.AsDouble());
      return true;
    case TVarType::varCurrency: {
      uint8_t* bytes = Native.Make(MIN_NATIVE_BYTES);
      Type = dtBCD;
      zplat::TNativeBCD bcd;
      zplat::CurrencyToNativeBCD(CONVERSION_DECIMALS, bcd, Value.AsCurrency());
      bytes[0] = bcd.Precision;
      bytes[1] = bcd.SignSpecialPlaces;
      std::memcpy(bytes + 2, bcd.Fraction.data(), bcd.Fraction.size());
      Size = 2 + bcd.Fraction.size();
      return true;
    }
    case TVarType::varDate: {
      Type = dtTimestamp;
      Size = 8;
      int32_t day = 0;
      int32_t msecs = 0;
      zplat::DateTimeToDayAndMSecs(Value.AsDateTime(), day, msecs);
      PutNativeValue<double>(Native.Make(MIN_NATIVE_BYTES),
                             double(day) * zplat::MSECS_PER_DAY + msecs);
      return true;
    }
    case TVarType::varBoolean:
      Type = dtBoolean;
      Size = 2;
      PutNativeValue<uint16_t>(Native.Make(MIN_NATIVE_BYTES),
                               NormalizeBoolean(Value.AsBoolean() ? 1 : 0));
      return true;
    case TVarType::varInt64:
      Type = dtLargeInt;
      Size = 8;
      PutNativeValue<int64_t>(Native.Make(MIN_NATIVE_BYTES), Value.AsInt64());
      return true;
    case TVarType::varString: {
      const std::string text = zplat::Utf8ToAnsi(Value.AsString());
      // Sized to the text: a long text answered for a non-text function must fit whole.
      uint8_t* bytes = Native.Make(std::max(MIN_NATIVE_BYTES, text.size() + 1));
      Type = dtString;
      Size = text.size() + 1;
      std::memcpy(bytes, text.data(), text.size());
      bytes[text.size()] = 0;
      return true;
    }
    default:
      // Unsigned integers, byte arrays and arrays have no value here.
      return false;
  }
}

// The parameter collection kept at the calling place, made there on its first call.
TFunctionSiteParams& SiteParams(TCustomFunctionSite& Site) {
  // The exact class: cheaper than a cast that searches the class tree, on every call.
  TCustomFunctionSiteState* state = Site.HostState.get();
  if (state != nullptr && typeid(*state) == typeid(TFunctionSiteParams)) {
    return *static_cast<TFunctionSiteParams*>(state);
  }
  auto made = std::make_unique<TFunctionSiteParams>();
  TFunctionSiteParams& params = *made;
  Site.HostState = std::move(made);
  return params;
}

}  // namespace

namespace bridges {

void CustomFunction(void* ClientData, const std::string& FunctionName, uint16_t ParamCount,
                    const TFieldDefinition* const* ParamDefinitions, const void* ParamValues,
                    uint8_t ResultType, uint8_t ResultSubType, TCustomFunctionSite& Site,
                    int32_t& ResultSize, void*& Result) {
  auto* sender = static_cast<TZELTIMEngineInstance*>(ClientData);
  Result = nullptr;
  ResultSize = 0;
  if (!sender->OnCustomFunction()) return;
  TVariant value = TVariant::Null();
  {
    TFunctionSiteParams& kept = SiteParams(Site);
    TZELTIMParams& params = kept.Load(Site, FunctionName, ParamCount, ParamDefinitions,
                                      static_cast<const uint8_t*>(ParamValues));
    sender->OnCustomFunction()(sender, kept.Name(), &params, value);
  }
  if (value.IsClear()) return;

  std::string text;
  if (TakesBlobPath(ResultType, value, text)) {
    if (!IsText(value)) return;
    const bool terminated = ResultType == dtString || ResultSubType == stMemo;
    TResultBlock block = NewBlock(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + (terminated ? 1 : 0)));
    ResultSize = int32_t(text.size() + (terminated ? 1 : 0));
    Result = block.release();
    return;
  }

  uint8_t type = 0;
  size_t size = 0;
  TNativeBytes native;
  if (!StoreNative(value, type, size, native)) return;
  if (type != ResultType) {
    const uint16_t targetSize = DataSizeForType(ResultType, ResultSubType);
    if (targetSize == 0 || size > UINT16_MAX) return;
    bool converted = false;
    try {
      converted = ConvertNativeValue(type, uint16_t(size), CONVERSION_DECIMALS, ResultType,
                                     targetSize, CONVERSION_DECIMALS, native.ZeroedAfter(size));
    } catch (const zplat::Exception&) {
      converted = false;
    }
    if (!converted) return;
    size = ResultType == dtString
               ? strnlen(reinterpret_cast<const char*>(native.Bytes().data()), targetSize - 1) + 1
               : targetSize;
  }
  ResultSize = int32_t(size);
  Result = NewBlock(native.Bytes().first(size)).release();
}

}  // namespace bridges
}  // namespace zeltim
