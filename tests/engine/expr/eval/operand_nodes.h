// Builds typed operand and result nodes for the operator tests, with values in their native
// forms and the sizes the type checker gives each type, and reads results back.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/tree/exp_token.h"
#include "engine/storage/values/currency_values.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/fixed_data_size.h"
#include "engine/storage/values/native_value_bytes.h"

namespace zeltim::test {

using TNode = std::unique_ptr<TExpToken>;

// The size the type checker gives a result of the type: a fixed-size type's value size, 2 for
// the others.
inline int32_t TypeSize(uint8_t DataType) {
  const uint16_t fixed = FixedDataSize(DataType);
  return fixed != 0 ? fixed : 2;
}

inline TNode Typed(uint8_t DataType, int32_t Size = 0, uint8_t Decimals = 0) {
  TNode node = std::make_unique<TExpToken>();
  node->SetDataType(DataType);
  node->SetDataSize(Size != 0 ? Size : TypeSize(DataType));
  node->SetDataDecimals(Decimals);
  return node;
}

// SmallInt, Integer, Word, LargeInt, Date, Time or Boolean, stored in the type's width.
inline TNode Whole(uint8_t DataType, int64_t Value) {
  TNode node = Typed(DataType);
  switch (node->DataSize()) {
    case 2:
      PutNativeValue<uint16_t>(node->Value(), uint16_t(Value));
      break;
    case 4:
      PutNativeValue<uint32_t>(node->Value(), uint32_t(Value));
      break;
    default:
      PutNativeValue<uint64_t>(node->Value(), uint64_t(Value));
      break;
  }
  return node;
}

// Float or Timestamp.
inline TNode Real(uint8_t DataType, double Value) {
  TNode node = Typed(DataType);
  PutNativeValue<double>(node->Value(), Value);
  return node;
}

inline void PutCurrency(TExpToken& Node, TCurrency Count) {
  TNativeBCD image;
  CurrencyToNativeBCD(Node.DataDecimals(), image, Count);
  std::memcpy(Node.Value(), &image, sizeof(image));
}

inline TNode Currency(TCurrency Count, uint8_t Decimals = 4) {
  TNode node = Typed(dtBCD, 0, Decimals);
  PutCurrency(*node, Count);
  return node;
}

// A String or BLOB of Text with its terminator (size: text plus one).
inline TNode Text(const std::string& Value, uint8_t DataType = dtString) {
  TNode node = Typed(DataType, int32_t(Value.size()) + 1);
  std::memcpy(node->Value(), Value.c_str(), Value.size() + 1);
  return node;
}

inline TNode ByteValue(const std::string& Value, uint8_t DataType = dtBytes) {
  TNode node = Typed(DataType, int32_t(Value.size()));
  std::memcpy(node->Value(), Value.data(), Value.size());
  return node;
}

// A node whose NULL flag is set; its buffer keeps what it held.
inline TNode Null(TNode Node) {
  Node->SetIsNull(true);
  return Node;
}

// Result readers.
inline int64_t WholeOf(const TExpToken& Node) {
  switch (Node.DataType()) {
    case dtSmallInt:
      return GetNativeValue<int16_t>(Node.Value());
    case dtWord:
    case dtBoolean:
      return GetNativeValue<uint16_t>(Node.Value());
    case dtLargeInt:
      return GetNativeValue<int64_t>(Node.Value());
    default:
      return GetNativeValue<int32_t>(Node.Value());
  }
}
inline double RealOf(const TExpToken& Node) { return GetNativeValue<double>(Node.Value()); }
inline TCurrency CurrencyOf(const TExpToken& Node) {
  TNativeBCD image;
  std::memcpy(&image, Node.Value(), sizeof(image));
  return NativeBCDToCurrency(image);
}
inline std::string TextOf(const TExpToken& Node) {
  return std::string(reinterpret_cast<const char*>(Node.Value()));
}
// Whether every one of the node's DataSize bytes is zero.
inline bool ValueZeroed(const TExpToken& Node) {
  for (int32_t i = 0; i < Node.DataSize(); ++i) {
    if (Node.Value()[i] != 0) return false;
  }
  return true;
}

}  // namespace zeltim::test
