// Rebuilding an open table into a new one beside it and swapping the files.
#include "engine/cursor/maintenance/table_rebuild.h"

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

// Physical field positions count from 1, so the loop runs up to and including the count. The
// cursor must be open; the values are gathered into a structure of its own, which the caller may
// alter before creating a table from it.
TTableDefinition SameTableDefinition(TDataCursor& Cursor) {
  TTableDefinition definition;
  for (uint16_t position = 1; position <= Cursor.PhysicalFieldCount(); ++position) {
    definition.Fields.push_back(*Cursor.GetPhysicalFieldDefinitionByPos(position));
  }
  definition.IndexCount = Cursor.IndexCount();
  // IndexCount leaves out the primary slot, hence the inclusive bound: with an IndexCount of 2,
  // slots 0, 1 and 2 are copied.
  for (uint8_t slot = PRIMARY_INDEX_POS; slot <= definition.IndexCount; ++slot) {
    definition.Indexes[slot] = *Cursor.GetIndexDefinition(slot);
  }
  // The full-text slot lies outside the counted range, so the loop above doesn't reach it.
  definition.Indexes[TEXT_INDEX_POS] = *Cursor.GetIndexDefinition(TEXT_INDEX_POS);
  definition.LocaleID = Cursor.LocaleID();
  definition.UserMajorVersion = Cursor.UserMajorVersion();
  definition.UserMinorVersion = Cursor.UserMinorVersion();
  definition.Encrypted = Cursor.Encrypted();
  definition.Password = Cursor.Password();
  definition.Description = Cursor.Description();
  definition.IndexPageSize = Cursor.IndexPageSize();
  definition.BlobBlockSize = Cursor.BlobBlockSize();
  definition.LastAutoIncID = Cursor.LastAutoIncID();
  const TLocaleStringList& stopWords = Cursor.TextStopWords();
  for (int32_t i = 0; i < stopWords.Count(); ++i)
    definition.StopWords.push_back(stopWords.Strings(i));
  definition.SpaceChars = Cursor.TextSpaceChars();
  definition.IncludeChars = Cursor.TextIncludeChars();
  return definition;
}

// The stop words go over as a pointer into this call's own copy of the definition, which lives
// only until the call returns.
void CreateTableFrom(TDataCursor& Target, TTableDefinition Definition, bool OverwriteExisting,
                     bool LeaveOpen) {
  Target.CreateTable(Definition.LocaleID, Definition.UserMajorVersion, Definition.UserMinorVersion,
                     Definition.Encrypted, Definition.Password, Definition.Description,
                     Definition.IndexPageSize, Definition.BlobBlockSize, Definition.LastAutoIncID,
                     &Definition.StopWords, Definition.SpaceChars, Definition.IncludeChars,
                     OverwriteExisting, Definition.Fields, Definition.IndexCount,
                     Definition.Indexes, LeaveOpen);
}

// If the open raises, the destructor doesn't run, so from then on nothing here closes the source.
TTableRebuild::TTableRebuild(TDataCursor& Source) : FSource(Source) { FSource.OpenCursor(false); }

// The body runs before the members are destroyed, so DropTarget can still use the temporary
// location. FTarget then goes before FTemp, whose directory it points to, because it is declared
// after it.
TTableRebuild::~TTableRebuild() {
  if (!FFinished) DropTarget();
  try {
    // An exception leaving a destructor would end the process, so a failed close is swallowed.
    FSource.CloseCursor(false);
  } catch (...) {
    // The operation's own outcome is the one reported.
  }
}

// The cursor is stored in FTarget before the table is created, so when the creation raises, the
// destructor finds it and deletes whatever files exist by then.
TDataCursor& TTableRebuild::CreateTarget(TTableDefinition Definition,
                                         const std::string& ErrorTableName) {
  FTemp.emplace(FSource);
  TDataDirectory& folder = FTemp->Directory();
  FTargetName = folder.GetTempDataTableName();
  FTarget = std::make_unique<TDataCursor>(&folder);
  FTarget->SetTableName(FTargetName);
  FTarget->SetErrorTableName(ErrorTableName);
  FTarget->SetExclusive(true);
  CreateTableFrom(*FTarget, std::move(Definition), true, true);
  // Both are set before the caller gets the cursor, so they hold from the first record it writes.
  FTarget->SetSuppressRecordIDs(true);
  FTarget->SetSuppressTriggers(true);
  return *FTarget;
}

// Needs an earlier CreateTarget, since FTarget and FTemp are used unchecked. Both tables are
// closed before the swap, which requires complete, closed files.
void TTableRebuild::Finish(TReplacedFiles Replaced) {
  FTarget->CloseCursor(false);
  FSource.CloseCursor(false);
  TDataDirectory& folder = FTemp->Directory();
  TDataEngine& engine = *GetDataEngine();
  const std::string base = folder.Directory() + FTargetName;
  const auto fileOf = [&](const std::string& Extension) {
    return ForceFileExt(base, engine.DataExtension(), Extension);
  };
  TTableFileNames files{fileOf(engine.DataExtension()), fileOf(engine.IndexExtension()),
                        fileOf(engine.BlobExtension())};
  // The BLOB file may be absent, and an empty name tells the swap so.
  if (!engine.FileExists(files.Blob, folder.InMemory(), false)) files.Blob.clear();
  SwapTableFiles(*FSource.DataDirectory(), FSource.TableName(), files, Replaced);
  // Reached only when the swap didn't raise; after any earlier failure the destructor still
  // removes the new table.
  FFinished = true;
}

void TTableRebuild::DropTarget() noexcept {
  // Null when the rebuild ended before CreateTarget had made its cursor, so there is nothing to
  // remove.
  if (FTarget == nullptr) return;
  try {
    FTarget->CloseCursor(false);
    // File by file: a swap that failed may have taken some of them already.
    TDataDirectory& folder = FTemp->Directory();
    TDataEngine& engine = *GetDataEngine();
    const std::string base = folder.Directory() + FTargetName;
    for (const std::string* extension :
         {&engine.DataExtension(), &engine.IndexExtension(), &engine.BlobExtension()}) {
      const std::string name = ForceFileExt(base, engine.DataExtension(), *extension);
      if (engine.FileExists(name, folder.InMemory(), false)) {
        engine.DeleteFile(name, folder.InMemory());
      }
    }
  } catch (...) {
    // A new table that cannot be removed stays in the temporary location; the failure that
    // ended the rebuild is the one reported.
  }
}

}  // namespace zeltim
