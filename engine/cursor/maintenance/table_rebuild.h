// Rebuilding an open table into a new one record by record, as optimising does: the
// complete definition of a table (fields, indexes and every table parameter) taken from an
// open cursor, the creation of a table from it, and the scope that holds the old table open,
// builds the new one in the temporary location and ends in the swap of the files, or in the
// removal of the new table when anything fails on the way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_file_swap.h"
#include "engine/cursor/maintenance/temp_location.h"

namespace zeltim {

struct TTableDefinition {
  std::vector<TFieldDefinition> Fields;
  TDataCursor::TIndexDefinitionArray Indexes{};
  uint8_t IndexCount = 0;
  int32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  std::string Password;
  std::string Description;
  int32_t IndexPageSize = 0;
  int32_t BlobBlockSize = 0;
  int32_t LastAutoIncID = 0;
  std::vector<std::string> StopWords;
  TCharSet SpaceChars;
  TCharSet IncludeChars;
};

// Every physical field, slots 0 to IndexCount and 31, and every parameter of the open
// cursor's table, the full-text ones included.
TTableDefinition SameTableDefinition(TDataCursor& Cursor);

// CreateTable on Target's table name with the whole definition.
void CreateTableFrom(TDataCursor& Target, TTableDefinition Definition, bool OverwriteExisting,
                     bool LeaveOpen);

class TTableRebuild {
 public:
  // Opens Source's table (a closed, exclusive cursor); it is closed again when the scope
  // ends.
  explicit TTableRebuild(TDataCursor& Source);
  // Without Finish: the new table deleted, the old one left as it was.
  ~TTableRebuild();
  TTableRebuild(const TTableRebuild&) = delete;
  TTableRebuild& operator=(const TTableRebuild&) = delete;

  // Opens the temporary location and creates the new table there under a free name, open on
  // the cursor answered, which suppresses record identifiers and triggers.
  TDataCursor& CreateTarget(TTableDefinition Definition, const std::string& ErrorTableName);
  // Closes both tables and puts the new files in place of the old ones.
  void Finish(TReplacedFiles Replaced);

 private:
  void DropTarget() noexcept;

  TDataCursor& FSource;
  std::optional<TTempLocation> FTemp;
  std::unique_ptr<TDataCursor> FTarget;
  std::string FTargetName;
  bool FFinished = false;
};

}  // namespace zeltim
