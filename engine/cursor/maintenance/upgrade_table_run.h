// One upgrade of an old table under way: the old files read as untrusted input, checked
// before use, and converted into new files in the temporary location, which are deleted
// again unless the run hands them over for the swap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/legacy/old_data_header.h"
#include "engine/cursor/legacy/old_field_definition.h"
#include "engine/cursor/maintenance/table_file_swap.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/records/data_header.h"

namespace zeltim {

class TDataCursor;
class TDataDirectory;
class TDataEngine;
class TDataPassword;

class TTableUpgrade {
 public:
  // OldData is the table's data file, opened exclusively, whose old header is Header; Password
  // opens an encrypted one (nullptr otherwise).
  TTableUpgrade(TDataCursor& Cursor, TDataDirectory& TempDirectory, TEngineFile& OldData,
                const TOldDataHeader& Header, const TDataPassword* Password);
  // Deletes the new files the swap did not take.
  ~TTableUpgrade();
  TTableUpgrade(const TTableUpgrade&) = delete;
  TTableUpgrade& operator=(const TTableUpgrade&) = delete;

  // Converts all three files into temporaries, closed and complete; answers their names.
  TTableFileNames Convert();

 private:
  // upgrade_table_data.cpp
  void ConvertFieldDefinitions();
  void CheckRecordArea();
  void WriteDataFile();
  // upgrade_table_index.cpp
  void ConvertIndexFile();
  // upgrade_table_blob.cpp
  void ConvertBlobFile();
  // Block Number (1 on) of the new BLOB file, enciphered when the table is encrypted.
  void WriteBlock(TEngineFile& File, int64_t Number, const uint8_t* Block);

  // A new empty file of the temporary location with Extension, listed for deletion; Name
  // (one of FNewFiles) receives its name.
  TEngineFile& NewTempFile(const std::string& Extension, std::string& Name);
  // An old file of the table, opened exclusively for reading.
  std::unique_ptr<TEngineFile> OpenOldFile(const std::string& Extension);
  // Size bytes at Offset of an old file; 8961 when the file ends before.
  void ReadOld(TEngineFile& File, int64_t Offset, uint8_t* Buffer, int32_t Size);
  static void WriteAt(TEngineFile& File, int64_t Offset, const uint8_t* Buffer, int32_t Size);
  // Old images are unscrambled, new ones enciphered, when the table is encrypted.
  void Unscramble(uint8_t* Buffer, size_t Size) const;
  void Encipher(uint8_t* Buffer, int32_t Size) const;
  [[noreturn]] void Raise(uint16_t Code, const std::string& FieldName = {}) const;
  void Log(const std::string& Line) const;
  // "<What> of <table> upgraded to latest table version 4.00"
  void LogUpgraded(const std::string& What) const;

  TDataCursor& FCursor;
  TDataDirectory& FTempDirectory;
  TDataEngine& FEngine;
  TEngineFile& FOldData;
  const TOldDataHeader FOld;
  const TDataPassword* FPassword;
  const std::string FTableName;
  const std::string FOldBase;  // folder and table name
  const bool FInMemory;

  std::vector<TOldFieldDefinition> FFields;
  TDataHeader FHeader;
  // Where the old records start and the new BLOB block size.
  int64_t FOldRecordsAt = 0;
  int32_t FNewBlobBlockSize = 0;
  // The first blocks the converted records name, for values laid anew into larger blocks.
  std::vector<int32_t> FBlobChains;

  std::vector<std::unique_ptr<TEngineFile>> FTempFiles;
  TTableFileNames FNewFiles;
};

}  // namespace zeltim
