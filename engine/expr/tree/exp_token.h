// TExpToken, one node of an expression tree: its kind and operator, source position and
// text, field reference, result type and the value buffer in which evaluation leaves the
// node's result. A node owns its operands and arguments; FreeExpTokens frees a whole tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/expr/tree/exp_callbacks.h"
#include "engine/expr/tree/exp_data_source.h"
#include "engine/expr/tree/exp_enums.h"
#include "engine/storage/engine/property.h"

namespace zeltim {

// Every size from 1 to this gives a value buffer of exactly this many bytes.
constexpr int32_t DEFAULT_VALUE_BUFFER_SIZE = 1024;

// The largest text a row may compute (a concatenation, a string function's result). A
// larger one raises the out-of-memory error before anything is allocated for it, and the
// type checker sizes no node beyond it.
constexpr int64_t MAX_COMPUTED_TEXT_SIZE = int64_t(16) << 20;

// Strings longer than this (without their terminating zero) reach a custom function as BLOBs.
constexpr int32_t MAX_PARAM_STRING_LENGTH = 512;

// What the evaluator of one kind of node keeps with a node between evaluations, so that what
// is the same for every row is worked out once.
class TExpNodeCache {
 public:
  virtual ~TExpNodeCache() = default;
};

class TExpToken {
 public:
  // Every field zero or empty, a value buffer of DEFAULT_VALUE_BUFFER_SIZE bytes.
  TExpToken();
  // Releases the value buffer and the argument list, not the nodes in it: only FreeExpTokens
  // frees operands and arguments.
  ~TExpToken();
  TExpToken(const TExpToken&) = delete;
  TExpToken& operator=(const TExpToken&) = delete;

  // Takes over everything of the source node except Line, Column, ParamExpToken,
  // FunctionDefinition and the evaluation cache, and drops its own evaluation cache. Operands,
  // arguments and the parent are the source's own nodes, not copies: callers move children
  // between nodes with it (CopyExpTokens makes deep copies).
  void Copy(const TExpToken& ExpTokenToCopy);
  // Takes over the value buffer, the NULL and invalid flags and the result type.
  void CopyValue(const TExpToken& ExpTokenToCopy);
  // Kind, operator, field name and qualifier (ignoring case), comparison settings and result
  // type are equal; for constants also the NULL flag and the value's DataSize bytes.
  // Positions, literals, sub-trees and optimizer fields do not count.
  bool Compare(const TExpToken& ExpTokenToCompare) const;

  // Arguments, 0-based; a slot may be empty. Get answers nullptr at or past the end; Set
  // first grows the list with empty slots. A negative index is refused as past the end.
  TExpToken* GetArgumentExpToken(int32_t Index) const;
  void SetArgumentExpToken(int32_t Index, TExpToken* Value);
  int32_t ArgumentCount() const { return static_cast<int32_t>(FArgumentExpTokens.size()); }
  const std::vector<TExpToken*>& ArgumentExpTokens() const { return FArgumentExpTokens; }
  std::vector<TExpToken*>& ArgumentExpTokens() { return FArgumentExpTokens; }

  // The value buffer: strings zero-terminated, booleans 16 bits, other values in their
  // record form. nullptr once a size of 0 released it.
  uint8_t* Value() { return FValue; }
  const uint8_t* Value() const { return FValue; }
  int32_t ValueBufferSize() const { return FValueBufferSize; }

  int32_t DataSize() const { return FDataSize; }
  // A changed size first sizes the value buffer for it (see SizeValueBuffer), so the buffer
  // always holds DataSize bytes.
  void SetDataSize(int32_t Value);

  // How the evaluator hands this node's value to a custom function: strings longer than
  // MAX_PARAM_STRING_LENGTH go as memos and BLOBs go as they are, both through a BLOB slot
  // (see param_blob_slot.h) that points at this node's value buffer; everything else goes as
  // its DataSize bytes with its own type.
  uint8_t ParamDataType() const;
  uint8_t ParamSubType() const;
  int32_t ParamDataSize() const;
  // Writes ParamDataSize bytes at Destination.
  void CopyParamValue(void* Destination) const;

  // References: the data source, source object, parent, parameter expression and function
  // definition are never freed through the node; the operands are owned.
  TExpDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TExpDataSource* Value) { FDataSource = Value; }
  void* SourceObject() const { return FSourceObject; }
  void SetSourceObject(void* Value) { FSourceObject = Value; }
  TExpToken* UpperExpToken() const { return FUpperExpToken; }
  void SetUpperExpToken(TExpToken* Value) { FUpperExpToken = Value; }
  TExpToken* LeftExpToken() const { return FLeftExpToken; }
  void SetLeftExpToken(TExpToken* Value) { FLeftExpToken = Value; }
  TExpToken* RightExpToken() const { return FRightExpToken; }
  void SetRightExpToken(TExpToken* Value) { FRightExpToken = Value; }
  TExpToken* ParamExpToken() const { return FParamExpToken; }
  void SetParamExpToken(TExpToken* Value) { FParamExpToken = Value; }
  pFunctionDefinition FunctionDefinition() const { return FFunctionDefinition; }
  void SetFunctionDefinition(pFunctionDefinition Value) { FFunctionDefinition = Value; }
  // Owned by the node; the evaluator of the node's kind checks that it is its own.
  TExpNodeCache* EvaluationCache() const { return FEvaluationCache.get(); }
  void SetEvaluationCache(std::unique_ptr<TExpNodeCache> Value) {
    FEvaluationCache = std::move(Value);
  }

 private:
  // 1 to 1,024 makes the buffer exactly 1,024 bytes; a larger size grows it (never shrinks
  // it); 0 or less releases it. Grown bytes are zero. Out of memory passes std::bad_alloc.
  void SizeValueBuffer(int32_t Size);
  bool IsParamBlob() const;

  int32_t FValueBufferSize = 0;
  ZELTIM_PROPERTY(std::string, TokenLiteral);
  ZELTIM_PROPERTY(TExpTokenType, TokenType) = etNULL;
  ZELTIM_PROPERTY(TExpOperator, TokenOperator) = eoNOTDEFINED;
  ZELTIM_PROPERTY(TOptimizeLevel, OptimizeLevel) = olNone;
  ZELTIM_PROPERTY(int32_t, OptimizeCount) = 0;
  ZELTIM_PROPERTY(int64_t, OptimizeCost) = 0;
  ZELTIM_PROPERTY(int32_t, Level) = 0;
  ZELTIM_PROPERTY(std::string, FieldName);
  ZELTIM_PROPERTY(uint16_t, FieldNumber) = 0;
  ZELTIM_PROPERTY(std::string, SourceAlias);
  TExpDataSource* FDataSource = nullptr;
  void* FSourceObject = nullptr;
  uint8_t* FValue = nullptr;
  ZELTIM_PROPERTY(bool, IsNull) = false;
  ZELTIM_PROPERTY(bool, InvalidValue) = false;
  ZELTIM_PROPERTY(int32_t, PartialLength) = 0;
  ZELTIM_PROPERTY(bool, CaseInsensitive) = false;
  ZELTIM_PROPERTY(bool, Descending) = false;
  ZELTIM_PROPERTY(uint8_t, DataType) = 0;
  ZELTIM_PROPERTY(uint8_t, SubType) = 0;
  int32_t FDataSize = 0;
  ZELTIM_PROPERTY(uint8_t, DataDecimals) = 0;
  ZELTIM_PROPERTY(int32_t, Line) = 0;
  ZELTIM_PROPERTY(int32_t, Column) = 0;
  TExpToken* FUpperExpToken = nullptr;
  TExpToken* FLeftExpToken = nullptr;
  TExpToken* FRightExpToken = nullptr;
  TExpToken* FParamExpToken = nullptr;
  std::vector<TExpToken*> FArgumentExpTokens;
  pFunctionDefinition FFunctionDefinition = nullptr;
  std::unique_ptr<TExpNodeCache> FEvaluationCache;
};

}  // namespace zeltim
