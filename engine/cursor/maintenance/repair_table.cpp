// The table repair as a whole: the guards and the opening of the table for the run, the
// framing lines, the headers and full-text parameters, the order of the passes over records
// and indexes, and the counters checked at the end.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/table_repair.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/locales/locale_string_list.h"
#include "engine/storage/records/data_header.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/text/char_classes.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"

namespace zeltim {

namespace {

// Now as the platform's standard date and time: the short date and the long time.
std::string LogDateTime() {
  const zplat::TFormatSettings& settings = zplat::FormatSettings();
  return zplat::FormatDateTime(settings.ShortDateFormat + " " + settings.LongTimeFormat,
                               zplat::Now(), settings);
}

// Clears the cursor's repair state and closes it, whatever way the run ends.
class TRepairSession {
 public:
  explicit TRepairSession(TDataCursor& Cursor) : FCursor(Cursor) { FCursor.SetRepairing(true); }
  ~TRepairSession() {
    try {
      FCursor.CloseCursor(false);
    } catch (...) {
      // The run's own failure, if any, is the one to report; a clean run's close failure is
      // reported by Close below.
    }
    FCursor.SetRepairing(false);
  }
  // The close of a run that went well: its failure is raised.
  void Close() { FCursor.CloseCursor(false); }
  TRepairSession(const TRepairSession&) = delete;
  TRepairSession& operator=(const TRepairSession&) = delete;

 private:
  TDataCursor& FCursor;
};

}  // namespace

bool TDataCursor::RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool /*SendProgress*/,
                              bool /*SendLog*/, bool ForceIndexRebuild,
                              bool RecoverDeletedRecords) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  if (!VerifyOnly) CheckNotReadOnly();
  TRepairSession session(*this);
  OpenCursor(false);
  // A table whose files are read-only on disk opens read-only: only a verification may go on.
  if (!VerifyOnly) CheckNotReadOnly();
  bool result = false;
  {
    TTableRepair repair(*this, VerifyOnly, FixBlobSignatures, ForceIndexRebuild,
                        RecoverDeletedRecords);
    result = repair.Run();
  }
  session.Close();
  return result;
}

TTableRepair::TTableRepair(TDataCursor& Cursor, bool VerifyOnly, bool FixBlobSignatures,
                           bool ForceIndexRebuild, bool RecoverDeletedRecords)
    : FCursor(Cursor),
      FTable(*Cursor.DataTable()),
      FVerifyOnly(VerifyOnly),
      FFixBlobSignatures(FixBlobSignatures),
      FForceIndexRebuild(ForceIndexRebuild),
      FRecoverDeletedRecords(RecoverDeletedRecords) {
  FCursor.FTableRepair = this;
  FCursor.FRecordIDList.clear();
  FCursor.FBlockOffsetList.clear();
}

TTableRepair::~TTableRepair() {
  FTrees.clear();
  FPaths.clear();
  FCursor.FTableRepair = nullptr;
  FCursor.FRecordIDList.clear();
  FCursor.FRecordIDList.shrink_to_fit();
  FCursor.FBlockOffsetList.clear();
  FCursor.FBlockOffsetList.shrink_to_fit();
}

bool TTableRepair::Run() {
  const std::string kind = FVerifyOnly ? "Verification of table " : "Repair of table ";
  FCursor.DoLog(kind + FCursor.ProperTableName() + " " + "started at " + LogDateTime());

  // Headers.
  StartProgress(FVerifyOnly ? "Verifying headers" : "Repairing headers");
  FCursor.DoSteppedProgress(FStep, 0);
  FTable.RepairHeaders(&FCursor, FVerifyOnly, FDataValid, FIndexValid, FBlobValid);
  FResult = FDataValid && FIndexValid && FBlobValid;
  CheckIndexFileLeftovers();

  // Full-text parameters.
  try {
    FCursor.ReadTextIndexParams();
  } catch (const std::exception& Error) {
    if (DiskFailed(Error)) throw;
    if (FVerifyOnly) {
      FCursor.DoLog("Invalid or corrupt text indexing parameters in index");
    } else {
      FCursor.DoLog("Invalid or corrupt text indexing parameters in index, error fixed");
      TLocaleStringList stopWords;
      stopWords.SetLocaleID(FTable.LocaleID());
      TCharSet spaceChars;
      TCharSet includeChars;
      GetDataEngine()->GetDefaultTextIndexParams(stopWords, spaceChars, includeChars);
      FCursor.AssignTextIndexParams(stopWords, spaceChars, includeChars);
    }
    FIndexValid = false;
    FResult = false;
  }
  FCursor.DoSteppedProgress(FStep, 100);

  // The bounds of the passes are what the files hold: a header may claim more.
  const int64_t recordSize = FTable.RecordSize();
  // The sizes on disk: the table's own file sizes are worked out from the header counts.
  const int64_t recordBytes = FTable.DataFile().GetSize() - DataHeaderSize(FTable.FieldCount());
  FRecordsInFile = static_cast<int32_t>(std::clamp<int64_t>(
      recordSize > 0 && recordBytes > 0 ? recordBytes / recordSize : 0, 0, INT32_MAX - 1));
  if (FTable.HasBlobFields()) {
    const int64_t blockSize = FTable.BlobBlockSize();
    const int64_t blockBytes = FTable.BlobFile().GetSize() - 512;
    FBlocksInFile = static_cast<int32_t>(std::clamp<int64_t>(
        blockSize > 0 && blockBytes > 0 ? blockBytes / blockSize : 0, 0, INT32_MAX - 1));
    FBlocksInFile = std::min(FBlocksInFile, FTable.PhysicalBlocksUsed());
  }
  FClaimedBlocks.assign(static_cast<size_t>(FBlocksInFile) + 1, false);

  // Records.
  FCursor.SelectIndexPos(PHYSICAL_INDEX_POS);
  FNextID = FTable.GetLastRecordID();
  FMaxRecordID = 0;
  FMaxAutoInc = 0;
  FLiveCount = 0;
  if (FRecoverDeletedRecords) FForceIndexRebuild = true;
  StartProgress(FVerifyOnly ? "Verifying record, index, and BLOB data"
                            : "Repairing record, index, and BLOB data");
  FCursor.FRecordIDList.reserve(
      static_cast<size_t>(std::min(FRecordsInFile, std::max(FTable.PhysicalRecordsUsed(), 0))));
  for (int32_t number = 1; number <= std::min(FTable.PhysicalRecordsUsed(), FRecordsInFile);
       ++number) {
    CheckRecord(number);
    ReportProgress(number, std::min(FTable.PhysicalRecordsUsed(), FRecordsInFile));
  }
  FinishProgress();
  CheckFreeBlocks();

  // Index data.
  if (FIndexValid && !FForceIndexRebuild) WalkIndexes();

  if (FForceIndexRebuild || !FIndexValid) {
    const bool forced = FForceIndexRebuild;
    if (FVerifyOnly) {
      FCursor.DoLog("Indexes do not match record data and are invalid");
    } else {
      if (!forced) {
        FCursor.DoLog("Indexes do not match record data and are invalid, starting to fix indexes");
      }
      RebuildIndexes();
    }
    if (!forced) {
      if (!FVerifyOnly) FCursor.DoLog("Invalid indexes fixed");
      FResult = false;
    }
  }

  CheckNextRecordID();
  CheckNextAutoInc();
  CheckLastBlobSignature();
  CheckRecordCount();

  if (!FVerifyOnly) FCursor.FlushBuffers(true, false, true, true, true);
  // A record whose repair raised kept what it could not have mended: the caller must not take
  // the completed run for a valid table.
  if (FUnmended) FCursor.DoLog("Repair could not fix every error, the table is still invalid");
  FCursor.DoLog(kind + FCursor.ProperTableName() + " " + "completed at " + LogDateTime());
  return FResult;
}

void TTableRepair::CheckNextRecordID() {
  const int32_t last = FTable.GetLastRecordID();
  if (FVerifyOnly) {
    if (FNextID < FMaxRecordID || FNextID == LARGEST_RECORD_ID) {
      FCursor.DoLog("Invalid next available record ID of " + std::to_string(FNextID));
      FResult = false;
    }
    return;
  }
  // The repair's own renumbering advanced the counter; the starting value decides too.
  if (last < FMaxRecordID || FNextID == LARGEST_RECORD_ID) {
    FCursor.DoLog("Invalid next available record ID of " + std::to_string(last) + ", error fixed");
    FTable.SetLastRecordID(FMaxRecordID);
    FResult = false;
  }
}

void TTableRepair::CheckNextAutoInc() {
  const int32_t last = FTable.GetLastAutoIncID();
  if (last >= FMaxAutoInc && last != LARGEST_RECORD_ID) return;
  const std::string line = "Invalid next available auto-increment value of " + std::to_string(last);
  if (FVerifyOnly) {
    FCursor.DoLog(line);
  } else {
    FCursor.DoLog(line + ", error fixed");
    FTable.SetLastAutoIncID(FMaxAutoInc);
  }
  FResult = false;
}

void TTableRepair::CheckRecordCount() {
  const int32_t count = FTable.RecordCount();
  if (count == FLiveCount) return;
  if (FRecoverDeletedRecords) {
    FCursor.DoLog("Record count adjusted to reflect undeleted records");
    if (!FVerifyOnly) FTable.SetRecordCount(FLiveCount);
  } else if (FVerifyOnly) {
    FCursor.DoLog("Invalid total record count of " + std::to_string(count));
  } else {
    FCursor.DoLog("Invalid total record count of " + std::to_string(count) + ", error fixed");
    FTable.SetRecordCount(FLiveCount);
  }
  FResult = false;
}

// ---- Log lines and progress ----

void TTableRepair::Log(const std::string& Line) {
  FCursor.DoLog(FVerifyOnly ? Line : Line + ", error fixed");
}

bool DiskFailed(const std::exception& Error) {
  // A read that found the file shorter than a damaged number asked for raises the read error
  // too, but without a system error: that is damage, and the run mends it.
  const auto* engineError = dynamic_cast<const EZELTIMEngineError*>(&Error);
  return engineError != nullptr && engineError->OSErrorCode() != 0 &&
         (engineError->ErrorCode() == ZELTIM_READERR ||
          engineError->ErrorCode() == ZELTIM_WRITEERR);
}

void TTableRepair::LogRecord(const std::string& Text, int32_t Number, int32_t ID) {
  Log(Text + std::to_string(Number) + " (logical record ID of " + std::to_string(ID) + ")");
}

void TTableRepair::LogUnexpected(const std::exception& Error, const std::string& During,
                                 int32_t Number, int32_t ID, const std::string& Continuing) {
  FCursor.DoLog("Unexpected error '" + std::string(Error.what()) + "'" + " during " + During +
                " for physical record # " + std::to_string(Number) + " (logical record ID of " +
                std::to_string(ID) + "), " + "continuing with " + Continuing);
  FResult = false;
  if (!FVerifyOnly) FUnmended = true;
}

void TTableRepair::StartProgress(const std::string& Step) {
  FStep = Step;
  FLastPercent = 0;
}

void TTableRepair::ReportProgress(int64_t Done, int64_t Count) {
  if (Count <= 0) return;
  const auto percent = static_cast<int32_t>(Done * 100 / Count);
  const int32_t step = std::max<int32_t>(FCursor.ProgressPercent(), 1);
  if (percent - FLastPercent < step) return;
  FCursor.DoSteppedProgress(FStep, static_cast<uint16_t>(percent));
  FLastPercent = percent;
}

void TTableRepair::FinishProgress() {
  if (FLastPercent != 100) FCursor.DoSteppedProgress(FStep, 100);
  FLastPercent = 100;
}

}  // namespace zeltim
