// The clause items of a parsed query: SELECT columns, INSERT and UPDATE targets and values,
// column and index definitions, ORDER BY and GROUP BY items. Each belongs to one query and
// owns the expression trees it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/storage/engine/property.h"

namespace zeltim {

class TDataQuery;
class TSourceTable;
using pSourceTable = TSourceTable*;

// The aggregate a SELECT column computes.
enum class TResultCalculation : uint8_t {
  rcNone,
  rcSum,
  rcRunSum,
  rcMin,
  rcMax,
  rcAvg,
  rcStdDev,
  rcStdDevSum,
  rcCount,
  rcList
};

// An owned expression tree slot: setting it frees the tree held before.
class TOwnedTokens {
 public:
  TExpToken* Get() const { return FTokens.Get(); }
  void Set(TExpToken* Value) {
    if (Value != FTokens.Get()) FTokens.Reset(Value);
  }
  TExpToken* Release() { return FTokens.Release(); }

 private:
  TExpTokenGuard FTokens;
};

// The items' common part: the owning query and one expression.
class TQueryItem {
 public:
  explicit TQueryItem(TDataQuery* Owner) : FDataQuery(Owner) {}
  virtual ~TQueryItem() = default;
  TQueryItem(const TQueryItem&) = delete;
  TQueryItem& operator=(const TQueryItem&) = delete;

  TDataQuery* DataQuery() const { return FDataQuery; }
  TExpToken* ExpressionTokens() const { return FExpressionTokens.Get(); }
  // Takes the tree over, freeing the one held before.
  void SetExpressionTokens(TExpToken* Value) { FExpressionTokens.Set(Value); }
  ZELTIM_PROPERTY(std::string, ExpressionLiteral);

 private:
  TDataQuery* FDataQuery;
  TOwnedTokens FExpressionTokens;
};

// One SELECT column: its source (a table's field or an expression), its result column and its
// aggregate calculation.
class TResultField : public TQueryItem {
 public:
  using TQueryItem::TQueryItem;

  const std::string& FieldName() const { return FFieldName; }
  // A new name is stored; a column without a result name takes it as its result name unless
  // it is "*".
  void SetFieldName(const std::string& Value);

  TExpToken* ResultExpressionTokens() const { return FResultExpressionTokens.Get(); }
  void SetResultExpressionTokens(TExpToken* Value) { FResultExpressionTokens.Set(Value); }

  ZELTIM_PROPERTY(pSourceTable, SourceTable) = nullptr;
  ZELTIM_PROPERTY(uint16_t, FieldNum) = 0;
  ZELTIM_PROPERTY(std::string, AliasName);
  ZELTIM_PROPERTY(uint8_t, DataType) = 0;
  ZELTIM_PROPERTY(uint8_t, SubType) = 0;
  ZELTIM_PROPERTY(uint16_t, DataSize) = 0;
  ZELTIM_PROPERTY(uint8_t, DataDecimals) = 0;
  ZELTIM_PROPERTY(std::string, ResultName);
  ZELTIM_PROPERTY(bool, AutoResultName) = true;
  ZELTIM_PROPERTY(uint16_t, ResultNum) = 0;
  ZELTIM_PROPERTY(uint8_t, ResultDataType) = 0;
  ZELTIM_PROPERTY(uint8_t, ResultSubType) = 0;
  ZELTIM_PROPERTY(uint16_t, ResultDataSize) = 0;
  ZELTIM_PROPERTY(uint8_t, ResultDataDecimals) = 0;
  ZELTIM_PROPERTY(bool, IsExpression) = false;
  ZELTIM_PROPERTY(TResultCalculation, CalculationType) = TResultCalculation::rcNone;
  ZELTIM_PROPERTY(uint16_t, CountNum) = 0;
  ZELTIM_PROPERTY(uint16_t, SumNum) = 0;
  ZELTIM_PROPERTY(bool, CountAll) = false;
  ZELTIM_PROPERTY(std::string, ListSeparator);
  ZELTIM_PROPERTY(bool, IsHidden) = false;
  ZELTIM_PROPERTY(bool, IsAggregateExpression) = false;
  ZELTIM_PROPERTY(std::string, ResultExpressionLiteral);

 private:
  std::string FFieldName;
  TOwnedTokens FResultExpressionTokens;
};

// One target column of INSERT or UPDATE.
class TUpdateField : public TQueryItem {
 public:
  using TQueryItem::TQueryItem;
  ZELTIM_PROPERTY(pSourceTable, SourceTable) = nullptr;
  ZELTIM_PROPERTY(std::string, FieldName);
  ZELTIM_PROPERTY(uint16_t, FieldNum) = 0;
  ZELTIM_PROPERTY(std::string, AliasName);
  ZELTIM_PROPERTY(uint8_t, DataType) = 0;
  ZELTIM_PROPERTY(uint8_t, SubType) = 0;
  ZELTIM_PROPERTY(uint16_t, DataSize) = 0;
  ZELTIM_PROPERTY(uint8_t, DataDecimals) = 0;
};

// One value of INSERT VALUES or UPDATE SET.
class TUpdateValue : public TQueryItem {
 public:
  using TQueryItem::TQueryItem;
};

// One column definition or column change of CREATE TABLE or ALTER TABLE.
class TCreateField : public TQueryItem {
 public:
  using TQueryItem::TQueryItem;

  TExpToken* NewExpressionTokens() const { return FNewExpressionTokens.Get(); }
  void SetNewExpressionTokens(TExpToken* Value) { FNewExpressionTokens.Set(Value); }

  ZELTIM_PROPERTY(std::string, FieldName);
  ZELTIM_PROPERTY(std::string, NewFieldName);
  ZELTIM_PROPERTY(uint16_t, FieldNum) = 0;
  ZELTIM_PROPERTY(uint8_t, DataType) = 0;
  ZELTIM_PROPERTY(uint8_t, SubType) = 0;
  ZELTIM_PROPERTY(uint16_t, Length) = 0;
  ZELTIM_PROPERTY(uint8_t, Decimals) = 0;
  ZELTIM_PROPERTY(std::string, Description);
  ZELTIM_PROPERTY(bool, DescriptionSet) = false;
  ZELTIM_PROPERTY(bool, Required) = false;
  ZELTIM_PROPERTY(bool, RequiredSet) = false;
  ZELTIM_PROPERTY(uint8_t, CharCase) = 0;  // 0 no change, 1 lower, 2 upper
  ZELTIM_PROPERTY(bool, CharCaseSet) = false;
  ZELTIM_PROPERTY(uint8_t, Compression) = 0;
  ZELTIM_PROPERTY(bool, CompressionSet) = false;
  ZELTIM_PROPERTY(std::string, MinimumValue);
  ZELTIM_PROPERTY(bool, MinimumValueSet) = false;
  ZELTIM_PROPERTY(std::string, MaximumValue);
  ZELTIM_PROPERTY(bool, MaximumValueSet) = false;
  ZELTIM_PROPERTY(std::string, DefaultValue);
  ZELTIM_PROPERTY(bool, DefaultValueSet) = false;
  ZELTIM_PROPERTY(bool, AddField) = false;
  ZELTIM_PROPERTY(bool, RedefineField) = false;
  ZELTIM_PROPERTY(bool, DropField) = false;
  ZELTIM_PROPERTY(uint16_t, AtPos) = 0;
  ZELTIM_PROPERTY(std::string, NewExpressionLiteral);
  ZELTIM_PROPERTY(bool, OnlyIfExists) = false;
  ZELTIM_PROPERTY(bool, OnlyIfNotExists) = false;

 private:
  TOwnedTokens FNewExpressionTokens;
};

// One column of an index definition.
class TCreateIndexField : public TQueryItem {
 public:
  using TQueryItem::TQueryItem;
  ZELTIM_PROPERTY(std::string, FieldName);
  ZELTIM_PROPERTY(bool, Descending) = false;
};

// One index definition or primary-key change.
class TCreateIndex {
 public:
  explicit TCreateIndex(TDataQuery* Owner) : FDataQuery(Owner) {}
  TCreateIndex(const TCreateIndex&) = delete;
  TCreateIndex& operator=(const TCreateIndex&) = delete;

  TDataQuery* DataQuery() const { return FDataQuery; }
  std::vector<std::unique_ptr<TCreateIndexField>>& FieldsList() { return FFieldsList; }
  const std::vector<std::unique_ptr<TCreateIndexField>>& FieldsList() const { return FFieldsList; }

  ZELTIM_PROPERTY(std::string, IndexName);
  ZELTIM_PROPERTY(bool, Unique) = false;
  ZELTIM_PROPERTY(bool, CaseInsensitive) = false;
  // 0 none, 1 duplicate bytes, 2 trailing bytes, 3 full.
  ZELTIM_PROPERTY(uint8_t, CompressionLevel) = 0;
  ZELTIM_PROPERTY(bool, NoKeyStats) = false;
  ZELTIM_PROPERTY(bool, AddIndex) = false;
  ZELTIM_PROPERTY(bool, RedefineIndex) = false;
  ZELTIM_PROPERTY(bool, DropIndex) = false;
  ZELTIM_PROPERTY(bool, TextIndex) = false;
  // Written as PRIMARY KEY (a column option or the table's clause): the table's primary index
  // wherever it stands among the index items.
  ZELTIM_PROPERTY(bool, PrimaryKey) = false;
  ZELTIM_PROPERTY(int32_t, Line) = 0;
  ZELTIM_PROPERTY(int32_t, Column) = 0;

 private:
  TDataQuery* FDataQuery;
  std::vector<std::unique_ptr<TCreateIndexField>> FFieldsList;
};

// One ORDER BY item: a column by name (with its qualifier) or by position (FieldNum > 0).
class TOrderByField : public TQueryItem {
 public:
  using TQueryItem::TQueryItem;
  ZELTIM_PROPERTY(std::string, FieldName);
  ZELTIM_PROPERTY(std::string, AliasName);
  ZELTIM_PROPERTY(uint16_t, FieldNum) = 0;
  ZELTIM_PROPERTY(bool, Descending) = false;
};

// One GROUP BY item, named like an ORDER BY item.
class TGroupByField : public TQueryItem {
 public:
  using TQueryItem::TQueryItem;
  ZELTIM_PROPERTY(std::string, FieldName);
  ZELTIM_PROPERTY(std::string, AliasName);
  ZELTIM_PROPERTY(uint16_t, FieldNum) = 0;
};

}  // namespace zeltim
