// TTableRepair, one run of a cursor's table verification or repair: the verdicts and counters
// it gathers, the bounds it takes from the files, the BLOB blocks already claimed by a chain,
// the index trees it checks and rebuilds, and the steps of the run in their order.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/btree/btree_index.h"
#include "engine/storage/cache/cursor_key_path.h"

namespace zeltim {

// The largest record ID; the next one given after it is 1 again.
constexpr int32_t LARGEST_RECORD_ID = 2147483647;

// Whether Error is a read or write the system refused (the disk failed, not the table's bytes).
// The run then stops with that error instead of taking what it could not read for damage and
// "mending" sound records, counts and indexes after it.
bool DiskFailed(const std::exception& Error);

class TBlock;
class TDataCursor;
class TDataTable;

// The run lives on the stack of TDataCursor::RepairTable; the cursor points to it meanwhile,
// so that its BLOB chain check claims blocks for the whole run.
class TTableRepair {
 public:
  TTableRepair(TDataCursor& Cursor, bool VerifyOnly, bool FixBlobSignatures, bool ForceIndexRebuild,
               bool RecoverDeletedRecords);
  ~TTableRepair();
  TTableRepair(const TTableRepair&) = delete;
  TTableRepair& operator=(const TTableRepair&) = delete;

  // Steps 2 to 12 on the opened table; the verdict.
  bool Run();

  // The BLOB blocks of the run: a block belongs to one chain only. A number outside 1 to
  // BlocksInFile counts as claimed.
  bool BlockClaimed(int32_t Number) const;
  void ClaimBlock(int32_t Number);
  int32_t BlocksInFile() const { return FBlocksInFile; }
  // Identifiers listed that came after a larger one in physical order.
  bool ListedOutOfOrder(int32_t ID) const { return FLaterIDs.contains(ID); }

 private:
  // One physical record, checked on a copy of its bytes inside its own error guard; each
  // check answers whether it changed the copy, which a repair then writes back.
  void CheckRecord(int32_t Number);
  bool CheckRecordID(int32_t Number, uint8_t* Buffer);
  bool CheckRecordHash(int32_t Number, uint8_t* Buffer);
  bool CheckBlobFields(int32_t Number, uint8_t* Buffer);
  // Whether the field's words are in the full-text index: a value of it that the repair
  // changes leaves keys behind that only a rebuild takes out.
  bool InTextIndex(uint16_t FieldNum) const;
  void CheckAutoIncFields(const uint8_t* Buffer);
  void CheckRecordKeys(int32_t Number, const uint8_t* Buffer);
  void CheckTextIndexKeys(const uint8_t* Buffer);

  // The BLOB blocks no chain claimed: a sound free list holds them all. A verification
  // reports the others, a repair makes the free list anew from every unclaimed block.
  void CheckFreeBlocks();

  // What a killed process left of an index change that the header check passes: bytes past
  // the index file's last page, a definition in an unused slot, an unfinished copy of the
  // index file beside the table. Reported and mended without a rebuild of the indexes.
  void CheckIndexFileLeftovers();

  // The index trees of slots 0 to IndexCount, made when first needed.
  void PrepareIndexTrees();
  void WalkIndexes();
  void RebuildIndexes();
  void RebuildRecordKeys(int32_t Number, uint8_t* Buffer);
  // The record gives way to another with the same unique key: its BLOBs emptied as a
  // deletion empties them, its full-text keys removed, the record freed. With InIndexes its
  // keys, in every slot, go first.
  void RemoveRecord(int32_t Number, bool InIndexes = false);
  // The live record before Number whose key in Slot equals Key; 0 when none.
  int32_t KeyHolder(size_t Slot, const uint8_t* Key, int32_t Number);
  // The line of a record that gave way.
  void LogRemoved(int32_t Number, int32_t ID);

  void CheckNextRecordID();
  void CheckNextAutoInc();
  // The data header's last BLOB signature must not be below one a value in use carries: the
  // next value written would take a signature a record already names, and a reader holding an
  // older record could take one value for another.
  void CheckLastBlobSignature();
  // Counts the signature of a chain's first block that no record holds.
  void NoteUnclaimedFirstBlock(const TBlock& Block);
  void CheckRecordCount();

  // Identifiers in use: the sorted list of the cursor, and those that came out of order.
  bool ListedRecordID(int32_t ID) const;
  void ListRecordID(int32_t ID);

  // Lines in the verification form or, repairing, with ", error fixed".
  void Log(const std::string& Line);
  void LogRecord(const std::string& Text, int32_t Number, int32_t ID);
  void LogUnexpected(const std::exception& Error, const std::string& During, int32_t Number,
                     int32_t ID, const std::string& Continuing);
  // Stepped progress for record Number of Count, at the session's step.
  void StartProgress(const std::string& Step);
  void ReportProgress(int64_t Done, int64_t Count);
  void FinishProgress();

  TDataCursor& FCursor;
  TDataTable& FTable;
  const bool FVerifyOnly;
  const bool FFixBlobSignatures;
  bool FForceIndexRebuild;
  const bool FRecoverDeletedRecords;

  bool FResult = true;
  bool FDataValid = true;
  bool FIndexValid = true;
  bool FBlobValid = true;
  int32_t FNextID = 0;
  int32_t FMaxRecordID = 0;
  int32_t FMaxAutoInc = 0;
  // The highest signature of a BLOB value a record names (its first block carries the same),
  // or that the first block of a chain no record names carries.
  int32_t FMaxBlobSignature = 0;
  int32_t FLiveCount = 0;
  // What the files hold, whatever their headers say.
  int32_t FRecordsInFile = 0;
  int32_t FBlocksInFile = 0;
  std::vector<bool> FClaimedBlocks;
  std::set<int32_t> FLaterIDs;
  // Records whose stored hash did not match their bytes: damaged ones, which give way to a
  // sound record that meets them on a unique key.
  std::set<int32_t> FDamagedRecords;
  // A record check ended in an unexpected error: its chains may not all be claimed.
  bool FRecordCheckFailed = false;
  // A repair step raised for a record: what it was to mend may still be wrong.
  bool FUnmended = false;
  // The current record's buffer and whether its identifier was read (for the error line).
  std::vector<uint8_t> FBuffer;
  int32_t FCurrentID = 0;

  std::vector<std::unique_ptr<TCursorKeyPath>> FPaths;
  std::vector<std::unique_ptr<TIndexTree>> FTrees;

  std::string FStep;
  int32_t FLastPercent = -1;
};

}  // namespace zeltim
