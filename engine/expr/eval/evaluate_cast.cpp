// EvaluateCast: a value converted into another node's type, size and decimals, for CAST and
// for the results of IF, IFNULL, COALESCE and CASE. It reads and writes only within the
// DataSize bytes of both nodes, whatever sizes the two have.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/operator_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_conversion.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim {
namespace {

// The conversion works in place in a buffer of at least this many bytes: the longest text
// form of any fixed-size value fits.
constexpr size_t CAST_SCRATCH_SIZE = 513;

size_t SizeOf(const TExpToken& Token) {
  return Token.DataSize() > 0 && Token.Value() != nullptr ? size_t(Token.DataSize()) : 0;
}

// Copies up to the destination's size and zeroes what the source does not fill.
void CopyCut(TExpToken& Dest, const uint8_t* Source, size_t SourceSize) {
  const size_t size = SizeOf(Dest);
  const size_t count = std::min(size, SourceSize);
  if (count > 0) std::memcpy(Dest.Value(), Source, count);
  if (size > count) std::memset(Dest.Value() + count, 0, size - count);
}

void TerminateText(TExpToken& Dest) {
  if (SizeOf(Dest) > 0) Dest.Value()[Dest.DataSize() - 1] = 0;
}

// A text cut to the destination's size, ended within it.
void CastText(TExpToken& Dest, const TExpToken& Source) {
  const TOperandText text(Source);
  CopyCut(Dest, reinterpret_cast<const uint8_t*>(text.Text()), text.Length());
  TerminateText(Dest);
}

// Fixed-size types and texts through the native conversion, in a scratch buffer that holds
// both values and one zero past the source, so a text without its terminator ends there.
bool ConvertValue(TExpToken& Dest, const TExpToken& Source, uint8_t SourceType) {
  const size_t sourceSize = SizeOf(Source), destSize = SizeOf(Dest);
  if (sourceSize > UINT16_MAX || destSize > UINT16_MAX) return false;
  const size_t size = std::max({CAST_SCRATCH_SIZE, sourceSize + 1, destSize + 1});
  std::array<uint8_t, CAST_SCRATCH_SIZE> stack{};
  std::vector<uint8_t> heap;
  std::span<uint8_t> scratch(stack);
  if (size > stack.size()) {
    heap.assign(size, 0);
    scratch = heap;
  }
  if (sourceSize > 0) std::memcpy(scratch.data(), Source.Value(), sourceSize);
  if (!ConvertNativeValue(SourceType, uint16_t(sourceSize), Source.DataDecimals(), Dest.DataType(),
                          uint16_t(destSize), Dest.DataDecimals(), scratch)) {
    return false;
  }
  if (destSize > 0) std::memcpy(Dest.Value(), scratch.data(), destSize);
  if (Dest.DataType() == dtString) TerminateText(Dest);
  return true;
}

void CastFromBlob(TExpToken& Dest, const TExpToken& Source) {
  const size_t sourceSize = SizeOf(Source);
  if (Dest.DataType() == dtBlob) {
    int64_t size = int64_t(sourceSize);
    if (Dest.SubType() == stMemo && Source.DataType() != dtString &&
        Source.SubType() != Dest.SubType()) {
      ++size;
    }
    Dest.SetDataSize(int32_t(std::max<int64_t>(size, 1)));
    CopyCut(Dest, Source.Value(), sourceSize);
    if (Dest.SubType() == stMemo) TerminateText(Dest);
  } else if (IsBytesType(Dest.DataType())) {
    // A declared size stays: the bytes are cut to it.
    CopyCut(Dest, Source.Value(), sourceSize);
  } else if (Dest.DataType() == dtString) {
    CopyCut(Dest, Source.Value(), sourceSize);
    TerminateText(Dest);
  } else if (Source.SubType() != stMemo || !ConvertValue(Dest, Source, dtString)) {
    // Only a memo's text reads as another type.
    WriteNullResult(Dest);
  }
}

}  // namespace

void EvaluateCast(TExpToken& Dest, const TExpToken& Source) {
  if (&Dest == &Source) return;
  Dest.SetIsNull(false);
  if (Source.IsNull()) {
    if (Dest.DataType() == dtBlob) Dest.SetDataSize(1);
    WriteNullResult(Dest);
  } else if (Dest.DataType() == dtBlob || Source.DataType() == dtBlob) {
    CastFromBlob(Dest, Source);
  } else if (Dest.DataType() == dtString && Source.DataType() == dtString) {
    CastText(Dest, Source);
  } else if (!ConvertValue(Dest, Source, Source.DataType())) {
    WriteNullResult(Dest);
  }
  if (Dest.DataType() == dtBoolean && SizeOf(Dest) >= 2) {
    PutNativeValue<uint16_t>(Dest.Value(),
                             NormalizeBoolean(GetNativeValue<uint16_t>(Dest.Value())));
  }
}

}  // namespace zeltim
