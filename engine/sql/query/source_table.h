// TSourceTable, a table a query reads from. So far it carries only its name: LASTAUTOINC and
// IDENT_CURRENT name the table whose counter they answer; opening it comes with the SQL
// engine's table handling.
#pragma once

#include <memory>
#include <string>

namespace zeltim {

class TDataQuery;

class TSourceTable {
 public:
  explicit TSourceTable(TDataQuery* Owner) : FOwner(Owner) {}
  static std::unique_ptr<TSourceTable> Create(TDataQuery* Owner) {
    return std::make_unique<TSourceTable>(Owner);
  }

  TDataQuery* Owner() const { return FOwner; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value) { FTableName = Value; }

 private:
  TDataQuery* FOwner;
  std::string FTableName;
};

}  // namespace zeltim
