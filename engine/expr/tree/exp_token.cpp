#include "engine/expr/tree/exp_token.h"

#include <cstring>

#include "platform/win/locale_text.h"
#include "platform/win/memory_blocks.h"

namespace zeltim {

TExpToken::TExpToken() { SizeValueBuffer(DEFAULT_VALUE_BUFFER_SIZE); }

TExpToken::~TExpToken() { zplat::FreeMemAndNil(FValue); }

void TExpToken::SizeValueBuffer(int32_t Size) {
  if (Size <= 0) {
    zplat::ResizeZeroedBlock(0, FValue, FValueBufferSize, true);
  } else if (Size <= DEFAULT_VALUE_BUFFER_SIZE) {
    // A buffer that grew for a large value goes back to the default size.
    zplat::ResizeZeroedBlock(DEFAULT_VALUE_BUFFER_SIZE, FValue, FValueBufferSize, true);
  } else {
    zplat::ResizeZeroedBlock(Size, FValue, FValueBufferSize, false);
  }
}

void TExpToken::SetDataSize(int32_t Value) {
  if (Value == FDataSize) return;
  SizeValueBuffer(Value);
  FDataSize = Value;
}

void TExpToken::CopyValue(const TExpToken& ExpTokenToCopy) {
  if (&ExpTokenToCopy == this) return;
  SizeValueBuffer(ExpTokenToCopy.FValueBufferSize);
  if (ExpTokenToCopy.FValueBufferSize > 0) {
    std::memcpy(FValue, ExpTokenToCopy.FValue,
                static_cast<size_t>(ExpTokenToCopy.FValueBufferSize));
  }
  FIsNull = ExpTokenToCopy.FIsNull;
  FInvalidValue = ExpTokenToCopy.FInvalidValue;
  FDataType = ExpTokenToCopy.FDataType;
  FSubType = ExpTokenToCopy.FSubType;
  FDataSize = ExpTokenToCopy.FDataSize;
  FDataDecimals = ExpTokenToCopy.FDataDecimals;
}

void TExpToken::Copy(const TExpToken& ExpTokenToCopy) {
  if (&ExpTokenToCopy == this) return;
  // The value first: it is the one step that can fail, and then nothing has changed yet.
  CopyValue(ExpTokenToCopy);
  const TExpToken& from = ExpTokenToCopy;
  FTokenLiteral = from.FTokenLiteral;
  FTokenType = from.FTokenType;
  FTokenOperator = from.FTokenOperator;
  FOptimizeLevel = from.FOptimizeLevel;
  FOptimizeCount = from.FOptimizeCount;
  FOptimizeCost = from.FOptimizeCost;
  FLevel = from.FLevel;
  FFieldName = from.FFieldName;
  FFieldNumber = from.FFieldNumber;
  FSourceAlias = from.FSourceAlias;
  FDataSource = from.FDataSource;
  FSourceObject = from.FSourceObject;
  FPartialLength = from.FPartialLength;
  FCaseInsensitive = from.FCaseInsensitive;
  FDescending = from.FDescending;
  FUpperExpToken = from.FUpperExpToken;
  FLeftExpToken = from.FLeftExpToken;
  FRightExpToken = from.FRightExpToken;
  FArgumentExpTokens = from.FArgumentExpTokens;
  // What was kept for the node's old content does not describe the new one.
  FEvaluationCache.reset();
}

bool TExpToken::Compare(const TExpToken& ExpTokenToCompare) const {
  const TExpToken& other = ExpTokenToCompare;
  if (FTokenType != other.FTokenType || FTokenOperator != other.FTokenOperator ||
      zplat::CompareNoCase(FFieldName, other.FFieldName) != 0 ||
      zplat::CompareNoCase(FSourceAlias, other.FSourceAlias) != 0 ||
      FPartialLength != other.FPartialLength || FCaseInsensitive != other.FCaseInsensitive ||
      FDescending != other.FDescending || FDataType != other.FDataType ||
      FSubType != other.FSubType || FDataSize != other.FDataSize ||
      FDataDecimals != other.FDataDecimals) {
    return false;
  }
  if (FTokenType != etCONST) return true;
  if (FIsNull != other.FIsNull) return false;
  // The bytes count even when both are NULL: a parameter keeps its last value there. The
  // buffers always hold DataSize bytes, since a size change sizes the buffer first.
  return FDataSize <= 0 || std::memcmp(FValue, other.FValue, static_cast<size_t>(FDataSize)) == 0;
}

TExpToken* TExpToken::GetArgumentExpToken(int32_t Index) const {
  if (Index < 0 || Index >= ArgumentCount()) return nullptr;
  return FArgumentExpTokens[static_cast<size_t>(Index)];
}

void TExpToken::SetArgumentExpToken(int32_t Index, TExpToken* Value) {
  if (Index < 0) return;
  if (Index >= ArgumentCount()) FArgumentExpTokens.resize(static_cast<size_t>(Index) + 1, nullptr);
  FArgumentExpTokens[static_cast<size_t>(Index)] = Value;
}

}  // namespace zeltim
