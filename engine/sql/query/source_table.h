// TSourceTable, a table a query reads or changes: a FROM entry, a joined table, the target of
// INSERT, UPDATE or DELETE, or a table LASTAUTOINC names. It keeps the name, correlation name
// and position the statement gave it, and owns the cursor it is read through once opened.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/engine/property.h"

namespace zeltim {

class TDataQuery;
class TDataCursor;
class TDataDirectory;

class TSourceTable {
 public:
  explicit TSourceTable(TDataQuery* Owner) : FDataQuery(Owner) {}
  static std::unique_ptr<TSourceTable> Create(TDataQuery* Owner) {
    return std::make_unique<TSourceTable>(Owner);
  }
  // Closes and frees the cursor, then gives the directory back to its session.
  ~TSourceTable();
  TSourceTable(const TSourceTable&) = delete;
  TSourceTable& operator=(const TSourceTable&) = delete;

  TDataQuery* DataQuery() const { return FDataQuery; }
  // Kept for the callers that knew the owner by that name.
  TDataQuery* Owner() const { return FDataQuery; }

  const std::string& TableName() const { return FTableName; }
  // Only while the cursor is not open. The name as written in the statement: a path part
  // ("\" is a delimiter too) gives the directory ("Memory" for the in-memory database, else
  // the folder); without one the directory stays empty, which stands for the statement's own.
  // The data-file extension is dropped. A table without a correlation name yet takes the
  // table name as its correlation name.
  void SetTableName(const std::string& Value);
  const std::string& DirectoryName() const { return FDirectoryName; }
  const std::string& AliasName() const { return FAliasName; }
  // Only while the cursor is not open.
  void SetAliasName(const std::string& Value);

  bool CursorOpen() const;
  TDataCursor* DataCursor() const { return FDataCursor; }
  // Takes the cursor over; it is freed with the table.
  void SetDataCursor(TDataCursor* Value);
  TDataDirectory* DataDirectory() const { return FDataDirectory; }
  // Takes one use of the directory over; it is closed through its session with the table.
  void SetDataDirectory(TDataDirectory* Value) { FDataDirectory = Value; }

  ZELTIM_PROPERTY(uint16_t, JoinOrder) = 0;
  ZELTIM_PROPERTY(uint16_t, OutputOrder) = 0;
  ZELTIM_PROPERTY(bool, Exclusive) = false;
  ZELTIM_PROPERTY(int32_t, Line) = 0;
  ZELTIM_PROPERTY(int32_t, Column) = 0;

 private:
  TDataQuery* FDataQuery;
  TDataDirectory* FDataDirectory = nullptr;
  TDataCursor* FDataCursor = nullptr;
  std::string FDirectoryName;
  std::string FTableName;
  std::string FAliasName;
};

// Ascending by output order or by join order: -1, 0 or 1.
int CompareSourceTablesByOutputOrder(const TSourceTable* Item1, const TSourceTable* Item2);
int CompareSourceTablesByJoinOrder(const TSourceTable* Item1, const TSourceTable* Item2);

}  // namespace zeltim
