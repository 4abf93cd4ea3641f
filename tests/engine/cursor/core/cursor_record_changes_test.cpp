// Appending, modifying and deleting records through the cursor: every index, the BLOBs, the
// counters and the free list kept right; the key, validity and change checks; failures in
// the middle of a change leaving the table exactly as it was; the triggers and the error
// callback; and the two lock protocols.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "platform/rtl/exceptions.h"
#include "platform/win/file_locks.h"
#include "platform/win/os_file.h"
#include "tests/engine/cursor/core/record_changes_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/table_census.h"

namespace zeltim::test {
namespace {

std::string NoteText(int32_t Seed) {
  // Some notes span several 512-byte blocks even compressed.
  std::string note;
  for (int32_t i = 0; i < (Seed % 7) * 90; ++i) note += char('a' + (Seed * 31 + i * i) % 26);
  return note;
}

TStockRow RowFor(int32_t Id) {
  return {Id, "c" + std::to_string(Id), Id % 5, 1000 + Id, NoteText(Id)};
}

// The compression hook that fails, installed for the life of the object.
class TFailingCompression {
 public:
  TFailingCompression() { GetDataEngine()->SetCompressCallback(nullptr, &Fail); }
  ~TFailingCompression() { GetDataEngine()->SetCompressCallback(nullptr, nullptr); }
  TFailingCompression(const TFailingCompression&) = delete;
  TFailingCompression& operator=(const TFailingCompression&) = delete;

 private:
  static void Fail(void*, const void*, int32_t, uint8_t, void*&, int32_t&) {
    throw zplat::Exception("no compression");
  }
};

// What the triggers and the error callback saw, and how the callback answers.
struct THookLog {
  std::vector<std::string> Calls;
  std::vector<uint8_t> Responses;  // one per error call; 0 once used up
  int32_t FailAfterTriggers = 0;   // after-append triggers that fail
};

THookLog* Hooks = nullptr;

void RecordTrigger(void*, uint8_t TriggerType, TDataSession*, TDataDirectory*, TDataCursor*,
                   int32_t RecordNumber, void*, void*) {
  Hooks->Calls.push_back("t" + std::to_string(TriggerType) + ":" + std::to_string(RecordNumber));
  if (TriggerType == 1 && Hooks->FailAfterTriggers > 0) {
    --Hooks->FailAfterTriggers;
    throw zplat::EDatabaseError("after-append trigger failed");
  }
}

void AnswerError(void*, uint8_t ErrorType, TDataSession*, TDataDirectory*, TDataCursor*,
                 int32_t RecordNumber, void*, const std::exception&, uint8_t& Response) {
  Hooks->Calls.push_back("e" + std::to_string(ErrorType) + ":" + std::to_string(RecordNumber));
  Response = 0;
  if (!Hooks->Responses.empty()) {
    Response = Hooks->Responses.front();
    Hooks->Responses.erase(Hooks->Responses.begin());
  }
}

class THooksInstalled {
 public:
  explicit THooksInstalled(THookLog& Log) {
    Hooks = &Log;
    GetDataEngine()->SetTriggerCallback(nullptr, &RecordTrigger);
    GetDataEngine()->SetErrorCallback(nullptr, &AnswerError);
  }
  ~THooksInstalled() {
    GetDataEngine()->SetTriggerCallback(nullptr, nullptr);
    GetDataEngine()->SetErrorCallback(nullptr, nullptr);
    Hooks = nullptr;
  }
  THooksInstalled(const THooksInstalled&) = delete;
  THooksInstalled& operator=(const THooksInstalled&) = delete;
};

TEST_F(RecordChangesTest, ChangesKeepRecordsIndexesBlobsAndFreeList) {
  CreateStock(Directory());
  TDataCursor& cursor = OpenCursor();
  std::map<int32_t, TStockRow> model;  // by record number
  for (int32_t id = 1; id <= 60; ++id) model[Append(cursor, RowFor(id))] = RowFor(id);
  // Key changes in every index, and memo changes, through an edit each.
  for (int32_t number = 2; number <= 60; number += 3) {
    TStockRow row = model[number];
    row.Code = "m" + row.Code;
    row.Grp += 7;
    row.Tag += 5000;
    row.Note = NoteText(number + 3);
    Modify(cursor, number, row);
    model[number] = row;
  }
  std::vector<int32_t> deleted;
  for (int32_t number = 5; number <= 60; number += 4) {
    Delete(cursor, number);
    model.erase(number);
    deleted.push_back(number);
  }
  // New records take the deleted records' numbers, and their memos the chains left there.
  const int32_t blocksBefore = cursor.PhysicalBlocksUsed();
  for (int32_t id = 100; id < 100 + int32_t(deleted.size()); ++id) {
    const int32_t number = Append(cursor, RowFor(id));
    EXPECT_TRUE(std::find(deleted.begin(), deleted.end(), number) != deleted.end()) << number;
    model[number] = RowFor(id);
  }
  EXPECT_EQ(cursor.PhysicalRecordsUsed(), 60);
  EXPECT_LE(cursor.PhysicalBlocksUsed(), blocksBefore + 2);

  const std::string dump = Dump(cursor);
  EXPECT_EQ(dump.find("DIFFER"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("BROKEN"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("INCOMPLETE"), std::string::npos) << dump;
  EXPECT_EQ(cursor.TotalRecordCount(), int32_t(model.size()));
  for (const auto& [number, row] : model) {
    TRecord* stored = nullptr;
    ASSERT_TRUE(cursor.FetchRecordBuffer(number, false, 0, false, stored));
    std::vector<uint8_t> record(stored->Buffer(), stored->Buffer() + stored->Size());
    cursor.ReleaseRecordBuffer(stored);
    EXPECT_EQ(TDataCursor::GetRecordNo(record.data()), number);
    EXPECT_EQ(IntField(cursor, record.data(), 1), row.Id);
    EXPECT_EQ(IntField(cursor, record.data(), 4), row.Tag);
    EXPECT_EQ(NoteOf(cursor, record.data()), row.Note) << number;
  }
}

TEST_F(RecordChangesTest, DeletedRecordsChainsAreFreedForLaterMemos) {
  CreateStock(Directory());
  TDataCursor& cursor = OpenCursor();
  std::vector<int32_t> numbers;
  for (int32_t id = 1; id <= 6; ++id) numbers.push_back(Append(cursor, RowFor(id)));
  const int32_t blocks = cursor.PhysicalBlocksUsed();
  Delete(cursor, numbers[5]);
  Delete(cursor, numbers[4]);

  // Records without a memo take the deleted records' places, whose chains were freed.
  std::vector<int32_t> bare;
  for (int32_t id = 7; id <= 8; ++id) {
    std::vector<uint8_t> buffer(cursor.RecordSize(), 0);
    cursor.ClearRecord(buffer.data());
    TStockRow row = RowFor(id);
    cursor.PutField(1, buffer.data(), &row.Id, false, false);
    char code[STOCK_CODE_LENGTH + 1] = {};
    std::strncpy(code, row.Code.c_str(), STOCK_CODE_LENGTH);
    cursor.PutField(2, buffer.data(), code, false, false);
    cursor.PutField(4, buffer.data(), &row.Tag, false, false);
    cursor.AppendRecord(buffer.data(), true, true, false, false, false);
    bare.push_back(TDataCursor::GetRecordNo(buffer.data()));
  }
  EXPECT_EQ(cursor.PhysicalRecordsUsed(), 6);
  // Memos given to them later take the freed blocks. A memo set NULL keeps its chain; written
  // again, the value goes to new blocks beside it, and the next rewrite takes the blocks the
  // one before freed.
  Modify(cursor, bare[0], RowFor(6));
  Modify(cursor, bare[1], RowFor(5));
  EXPECT_EQ(cursor.PhysicalBlocksUsed(), blocks);
  std::vector<uint8_t> buffer = EditRecord(cursor, numbers[0]);
  cursor.PutField(STOCK_NOTE, buffer.data(), nullptr, false, false);
  cursor.ModifyRecord(buffer.data(), true, true, false);
  Modify(cursor, numbers[0], RowFor(1));
  const int32_t rewritten = cursor.PhysicalBlocksUsed();
  Modify(cursor, numbers[0], RowFor(1));
  EXPECT_EQ(cursor.PhysicalBlocksUsed(), rewritten);

  cursor.CloseCursor(false);
  EXPECT_EQ(TableCensus(TablePath(".dat")), std::vector<std::string>{});
}

// A change of some fields moves the keys built from them and no other: each column alone, a
// key column emptied and given a value again (a zero, so that only its flag tells), the memo
// alone, and no change at all.
TEST_F(RecordChangesTest, ChangesOfSomeFieldsMoveExactlyTheirKeys) {
  CreateStock(Directory());
  TDataCursor& cursor = OpenCursor();
  for (int32_t id = 1; id <= 12; ++id) Append(cursor, RowFor(id));
  const auto put = [&](uint16_t Field, const void* Value) {
    return [&cursor, Field, Value](std::vector<uint8_t>& Buffer) {
      cursor.PutField(Field, Buffer.data(), Value, false, false);
    };
  };
  const int32_t id = 900, grp = 77, tag = 9000, zero = 0;
  const char code[STOCK_CODE_LENGTH + 1] = "zz";
  const char codeAgain[STOCK_CODE_LENGTH + 1] = "yy";
  const struct {
    const char* Name;
    int32_t Record;
    std::function<void(std::vector<uint8_t>&)> Change;
  } cases[] = {
      {"Id", 1, put(1, &id)},
      {"Code", 2, put(2, code)},
      {"Grp", 3, put(3, &grp)},
      {"Tag", 4, put(4, &tag)},
      {"Code emptied", 5, put(2, nullptr)},
      {"Grp emptied", 10, put(3, nullptr)},
      {"Tag emptied", 7, put(4, nullptr)},
      {"Code again", 5, put(2, codeAgain)},
      {"Grp again", 10, put(3, &zero)},
      {"memo", 8,
       [&](std::vector<uint8_t>& Buffer) {
         FillRecord(cursor, Buffer, {8, "c8", 8 % 5, 1008, "another note"});
       }},
      {"nothing", 9, [](std::vector<uint8_t>&) {}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> buffer = EditRecord(cursor, c.Record);
    c.Change(buffer);
    cursor.ModifyRecord(buffer.data(), true, true, false);
    const std::string dump = Dump(cursor);
    EXPECT_EQ(dump.find("DIFFER"), std::string::npos) << c.Name << "\n" << dump;
    EXPECT_EQ(dump.find("BROKEN"), std::string::npos) << c.Name << "\n" << dump;
  }
}

TEST_F(RecordChangesTest, KeyViolationsAndValidityChangeNothing) {
  CreateStock(Directory());
  TDataCursor& cursor = OpenCursor();
  for (int32_t id = 1; id <= 5; ++id) Append(cursor, RowFor(id));
  const std::string before = Dump(cursor);
  struct TCase {
    const char* Name;
    std::function<void()> Change;
    const char* Index;
  };
  TStockRow sameCode = RowFor(9);
  sameCode.Code = RowFor(2).Code;
  TStockRow sameTag = RowFor(9);
  sameTag.Tag = RowFor(3).Tag;
  TStockRow modified = RowFor(4);
  modified.Code = RowFor(1).Code;
  const std::vector<TCase> cases = {
      {"append, first unique index", [&] { Append(cursor, sameCode); }, "ByCode"},
      {"append, second unique index", [&] { Append(cursor, sameTag); }, "ByTag"},
      {"modify to another record's key", [&] { Modify(cursor, 4, modified); }, "ByCode"},
  };
  for (const TCase& c : cases) {
    std::string message;
    uint16_t code = ErrorCodeOf([&] {
      try {
        c.Change();
      } catch (const EZELTIMEngineError& E) {
        message = E.what();
        throw;
      }
    });
    EXPECT_EQ(code, ZELTIM_KEYVIOL) << c.Name;
    EXPECT_NE(message.find(c.Index), std::string::npos) << c.Name << ": " << message;
    cursor.CancelRecord();
    EXPECT_EQ(Dump(cursor), before) << c.Name;
  }
}

// A change that fails half-way: each case in a plain table, in a transaction after an
// earlier change, and in an exclusive table.
TEST_F(RecordChangesTest, FailedChangesLeaveEverythingAsItWas) {
  enum class TMode { Plain, Transaction, Exclusive };
  struct TCase {
    const char* Name;
    bool RemoveGrpKey;  // the fixture: the second index lacks record 3's key
    uint16_t Code;
    std::function<void(TDataCursor&)> Change;
  };
  const std::vector<TCase> cases = {
      {"append, duplicate in the second unique index", false, ZELTIM_KEYVIOL,
       [](TDataCursor& C) {
         TStockRow row = RowFor(50);
         row.Tag = RowFor(4).Tag;
         Append(C, row);
       }},
      {"append, compression fails", false, ZELTIM_COMPRESS,
       [](TDataCursor& C) {
         TFailingCompression failing;
         Append(C, RowFor(51));
       }},
      {"modify, compression fails", false, ZELTIM_COMPRESS,
       [](TDataCursor& C) {
         TStockRow row = RowFor(52);
         std::vector<uint8_t> buffer = EditRecord(C, 3);
         FillRecord(C, buffer, row);
         TFailingCompression failing;
         C.ModifyRecord(buffer.data(), true, true, false);
       }},
      {"modify, key missing from the second index", true, ZELTIM_INDEXCORRUPT,
       [](TDataCursor& C) { Modify(C, 3, RowFor(54)); }},
      {"delete, key missing from the second index", true, ZELTIM_INDEXCORRUPT,
       [](TDataCursor& C) { Delete(C, 3); }},
  };
  for (TMode mode : {TMode::Plain, TMode::Transaction, TMode::Exclusive}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " in mode " + std::to_string(int(mode)));
      if (FDirectory != nullptr) {
        FCursors.clear();
        Directory()->DeleteDataTable(SAMPLE_TABLE);
      }
      CreateStock(Directory());
      TDataCursor& cursor = OpenCursor(mode == TMode::Exclusive);
      for (int32_t id = 1; id <= 8; ++id) Append(cursor, RowFor(id));
      Delete(cursor, 6);
      if (c.RemoveGrpKey) {
        FDir.SkipTableCensus();  // the index is damaged on purpose
        cursor.WriteLockTable();
        TCursorKeyPath path;
        LoadIndexKeyPath(*cursor.DataTable(), STOCK_BY_GRP, path);
        TIndexTree tree(path, *cursor.DataTable(), &cursor);
        TRecord* stored = nullptr;
        ASSERT_TRUE(cursor.FetchRecordBuffer(3, false, 0, false, stored));
        TKeyBuffer key{};
        BuildRecordKey(path, stored->Buffer(), key.data());
        cursor.ReleaseRecordBuffer(stored);
        tree.DeleteIndexKey(key.data());
        cursor.FlushBuffers(true, false, true, true, false);
        cursor.WriteUnlockTable();
      }
      if (mode == TMode::Transaction) {
        Directory()->StartTransaction(false, nullptr);
        Modify(cursor, 2, RowFor(60));
      }
      const std::string before = Dump(cursor);
      EXPECT_EQ(ErrorCodeOf([&] { c.Change(cursor); }), c.Code);
      cursor.CancelRecord();
      EXPECT_EQ(Dump(cursor), before);
      if (mode == TMode::Transaction) {
        Directory()->CommitTransaction(false, true, false);
        EXPECT_EQ(Dump(cursor), before);
      }
      if (mode == TMode::Plain) {
        // Every lock of the failed change was given back.
        const std::string folder = FDir.Path();
        EXPECT_EQ(RunInChildProcess([folder] {
                    TDataTable& table = OpenSampleInChild(folder);
                    table.WriteLockTable();
                    table.LockRecord(3);
                    table.UnlockRecord(3);
                    table.WriteUnlockTable();
                    return 0;
                  }),
                  0);
      }
    }
  }
}

TEST_F(RecordChangesTest, TriggersAndErrorCallbackComeInOrder) {
  CreateStock(Directory());
  TDataCursor& cursor = OpenCursor();
  THookLog log;
  THooksInstalled installed(log);
  const int32_t number = Append(cursor, RowFor(1));
  Modify(cursor, number, RowFor(2));
  Delete(cursor, number);
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"t0:-1", "t1:1", "t2:1", "t3:1", "t4:1", "t5:1"}));

  // Run again once, then raise: the change runs twice and the second failure is raised.
  log.Calls.clear();
  log.Responses = {2, 0};
  {
    TFailingCompression failing;
    EXPECT_EQ(ErrorCodeOf([&] { Append(cursor, RowFor(3)); }), ZELTIM_COMPRESS);
  }
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"t0:-1", "e0:-1", "t0:-1", "e0:-1"}));
  EXPECT_EQ(cursor.TotalRecordCount(), 0);

  // A failing after-trigger run again: the record is stored once, the trigger runs twice.
  log.Calls.clear();
  log.Responses = {2};
  log.FailAfterTriggers = 1;
  Append(cursor, RowFor(4));
  EXPECT_EQ(log.Calls, (std::vector<std::string>{"t0:-1", "t1:1", "e0:-1", "t1:1"}));
  EXPECT_EQ(cursor.TotalRecordCount(), 1);

  // The silent abort.
  log.Calls.clear();
  log.Responses = {1};
  {
    TFailingCompression failing;
    EXPECT_THROW(Append(cursor, RowFor(5)), zplat::EAbort);
  }

  // Suppressed: neither triggers nor the callback, the failure raised as it is.
  log.Calls.clear();
  cursor.SetSuppressTriggers(true);
  {
    TFailingCompression failing;
    EXPECT_EQ(ErrorCodeOf([&] { Append(cursor, RowFor(6)); }), ZELTIM_COMPRESS);
  }
  Append(cursor, RowFor(7));
  EXPECT_TRUE(log.Calls.empty());
  EXPECT_EQ(cursor.TotalRecordCount(), 2);
}

// Another process sees the byte of every record a transaction appended locked until the
// transaction ends, and, committed or rolled back, no byte the appends locked stays locked.
TEST_F(RecordChangesTest, AppendsOfATransactionHoldTheirRecordBytesUntilItEnds) {
  CreateStock(Directory());
  TDataCursor& cursor = OpenCursor();
  const std::string file = cursor.DataTable()->DataFile().FileName();
  const int64_t top = GetDataEngine()->RecordLockByte();
  // How many of the records First to Last another process could lock.
  const auto lockableElsewhere = [&](int32_t First, int32_t Last) {
    return RunInChildProcess([&] {
      const zplat::TOSHandle handle = zplat::FileOpen(file, false, false);
      int lockable = 0;
      for (int32_t number = First; number <= Last; ++number) {
        if (zplat::FileLockRegion(handle, top - number, 1)) ++lockable;
      }
      return lockable;
    });
  };
  constexpr int32_t APPENDS = 100;
  int32_t id = 0;
  for (bool restricted : {false, true}) {
    for (bool commit : {true, false}) {
      Directory()->SetRestrictedTransaction(restricted);
      const int32_t first = cursor.PhysicalRecordsUsed() + 1;
      Directory()->StartTransaction(false, nullptr);
      for (int32_t i = 0; i < APPENDS; ++i) Append(cursor, RowFor(++id));
      EXPECT_EQ(lockableElsewhere(first, first + APPENDS - 1), 0) << restricted << commit;
      if (commit) {
        Directory()->CommitTransaction(false, true, false);
      } else {
        Directory()->RollbackTransaction(false);
      }
      EXPECT_EQ(lockableElsewhere(first, first + 9999), 10000) << restricted << commit;
    }
  }
  EXPECT_EQ(cursor.TotalRecordCount(), 2 * APPENDS);
}

TEST_F(RecordChangesTest, LockProtocolsAndChangeChecks) {
  CreateStock(Directory());
  TDataCursor& first = OpenCursor();
  TDataCursor& second = OpenCursor();
  for (int32_t id = 1; id <= 4; ++id) Append(first, RowFor(id));

  // Pessimistic: the edit holds the record; another cursor of the directory is refused at
  // once, until the edit is cancelled.
  EditRecord(first, 1);
  second.SetCurrentRecord(1);
  std::vector<uint8_t> buffer(second.RecordSize());
  EXPECT_EQ(ErrorCodeOf([&] { second.GetCurrentRecord(buffer.data(), true); }),
            ZELTIM_RECLOCKFAILED);
  first.CancelRecord();
  EXPECT_EQ(second.GetCurrentRecord(buffer.data(), true), 0);
  second.CancelRecord();

  // A delete with a copy that no longer matches the stored record.
  second.SetCurrentRecord(2);
  ASSERT_EQ(second.GetCurrentRecord(buffer.data(), false), 0);
  Modify(first, 2, RowFor(12));
  EXPECT_EQ(ErrorCodeOf([&] { second.DeleteRecord(buffer.data(), true); }), ZELTIM_KEYORRECDELETED);

  // Optimistic: two cursors edit one record; the second finds it changed, at the latest when
  // it writes: the memo its copy names was written anew with the row's other fields, so it
  // cannot be opened through that copy either.
  Directory()->DataSession()->SetLockProtocol(1);
  std::vector<uint8_t> a = EditRecord(first, 3);
  std::vector<uint8_t> b = EditRecord(second, 3);
  FillRecord(first, a, RowFor(13));
  first.ModifyRecord(a.data(), true, true, false);
  EXPECT_EQ(ErrorCodeOf([&] {
              FillRecord(second, b, RowFor(23));
              second.ModifyRecord(b.data(), true, true, false);
            }),
            ZELTIM_KEYORRECDELETED);
  second.CancelRecord();
  Directory()->DataSession()->SetLockProtocol(0);

  // A change of non-key fields leaves the index file alone.
  const int32_t stamp = first.DataTable()->LastIndexUpdateStamp();
  TStockRow row = RowFor(4);
  row.Note = "another note";
  Modify(first, 4, row);
  EXPECT_EQ(first.DataTable()->LastIndexUpdateStamp(), stamp);

  // No current record: 8709 and the buffer cleared, before any lock.
  for (int32_t number : {1, 2, 3, 4}) Delete(first, number);
  TDataCursor& empty = OpenCursor();
  empty.SetToBegin();
  ASSERT_TRUE(empty.IsBOF() && empty.IsEOF());
  std::vector<uint8_t> junk(empty.RecordSize(), 0xAB);
  EXPECT_EQ(ErrorCodeOf([&] { empty.DeleteRecord(junk.data(), true); }), ZELTIM_NOCURRREC);
  EXPECT_EQ(junk, std::vector<uint8_t>(junk.size(), 0));

  // A read-only cursor changes nothing.
  TDataCursor& reader = NewCursor();
  reader.SetReadOnly(true);
  reader.OpenCursor(false);
  std::vector<uint8_t> plain(reader.RecordSize(), 0);
  EXPECT_EQ(
      ErrorCodeOf([&] { reader.AppendRecord(plain.data(), true, true, false, false, false); }),
      ZELTIM_OSEACCES);
}

}  // namespace
}  // namespace zeltim::test
