// Cached updates: the copy a cursor makes of its records, random changes made in it and
// written back against a model of the table, records changed meanwhile by another cursor
// offered to the cache-error callback, and the copy of a table with hidden and mapped fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/records/record_layout.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/support/blob_value.h"
#include "tests/support/table_census.h"

namespace zeltim::test {
namespace {

// Field numbers follow the order in which MakeTable adds the fields, so a field added in front of
// these shifts them. They do not hold for a cursor with a field mapping, where numbers follow the
// mapping instead.
constexpr uint16_t CACHE_ID = 1;
constexpr uint16_t CACHE_V = 2;
constexpr uint16_t CACHE_M = 3;
constexpr uint16_t CACHE_H = 4;

// The defaulted equality is what lets whole TCachedModel maps be compared in one assertion.
struct TCachedRow {
  int32_t V = 0;
  std::string M;
  bool operator==(const TCachedRow&) const = default;
};
using TCachedModel = std::map<int32_t, TCachedRow>;

// Answers -1 for a blank field, so a -1 in an expected string means that no value was stored. The
// tests store no negative numbers, which keeps the two apart.
int32_t CachedInt(TDataCursor& Cursor, const uint8_t* Record, uint16_t Field) {
  int32_t value = 0;
  bool blank = true;
  Cursor.GetField(Field, Record, &value, blank);
  return blank ? -1 : value;
}

// Changes the record buffer only; the caller still has to pass the buffer to AppendRecord or
// ModifyRecord.
void PutCachedInt(TDataCursor& Cursor, uint8_t* Record, uint16_t Field, int32_t Value) {
  Cursor.PutField(Field, Record, &Value, false, false);
}

// Replaces the whole memo: the value is cut to zero length before the text goes in at offset 0,
// otherwise a shorter text would keep the tail of the longer one before it. The BLOB is left open
// here, so callers run FreeAllBlobs once the record has been appended or modified.
void PutCachedMemo(TDataCursor& Cursor, uint8_t* Record, uint16_t Field, const std::string& Text) {
  TBlobValues blobs(Cursor);
  int32_t size = 0;
  blobs.OpenBlob(Field, Record, BLOB_OPEN_READ_WRITE, false, false, size);
  blobs.TruncateBlob(Field, Record, 0, false);
  blobs.PutBlob(Field, Record, 0, Text.data(), static_cast<int32_t>(Text.size()), false);
}

// Writes the memo even when M is empty, so each record appended here has had its memo field opened
// and put. FreeAllBlobs comes after AppendRecord because the new memo value belongs to the record
// buffer until then.
void AppendCached(TDataCursor& Cursor, int32_t Id, int32_t V, const std::string& M) {
  std::vector<uint8_t> record(Cursor.RecordSize());
  Cursor.InitRecord(record.data());
  PutCachedInt(Cursor, record.data(), CACHE_ID, Id);
  PutCachedInt(Cursor, record.data(), CACHE_V, V);
  PutCachedMemo(Cursor, record.data(), CACHE_M, M);
  Cursor.AppendRecord(record.data(), true, true, false, false, false);
  TBlobValues(Cursor).FreeAllBlobs(true);
}

// Onto the visible record with that Id; its buffer in Record.
bool SeekCached(TDataCursor& Cursor, int32_t Id, std::vector<uint8_t>& Record) {
  // Scans from the start in the cursor's current order and reads the Id through CACHE_ID, so it
  // suits cursors whose first field is Id. On false, Record no longer holds anything the caller
  // can use.
  Record.assign(Cursor.RecordSize(), 0);
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Record.data()) == 0) {
    if (CachedInt(Cursor, Record.data(), CACHE_ID) == Id) return true;
  }
  return false;
}

// A null M changes V alone and does not open the memo at all, which is a different path from
// writing the same text again. A failed ASSERT leaves only this helper; the calling test carries
// on.
void ModifyCached(TDataCursor& Cursor, int32_t Id, int32_t V, const std::string* M = nullptr) {
  std::vector<uint8_t> record;
  ASSERT_TRUE(SeekCached(Cursor, Id, record)) << Id;
  ASSERT_EQ(Cursor.GetCurrentRecord(record.data(), true), 0);
  PutCachedInt(Cursor, record.data(), CACHE_V, V);
  if (M != nullptr) PutCachedMemo(Cursor, record.data(), CACHE_M, *M);
  Cursor.ModifyRecord(record.data(), true, true, false);
  TBlobValues(Cursor).FreeAllBlobs(true);
}

void DeleteCached(TDataCursor& Cursor, int32_t Id) {
  std::vector<uint8_t> record;
  ASSERT_TRUE(SeekCached(Cursor, Id, record)) << Id;
  ASSERT_EQ(Cursor.GetCurrentRecord(record.data(), false), 0);
  Cursor.DeleteRecord(record.data(), true);
}

// Keyed by Id, so the result does not depend on the cursor's active index. Two records with one Id
// would fold into a single entry, so a duplicate has to be caught by a record count.
TCachedModel CachedRows(TDataCursor& Cursor) {
  TCachedModel rows;
  std::vector<uint8_t> record(Cursor.RecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(record.data()) == 0) {
    rows[CachedInt(Cursor, record.data(), CACHE_ID)] = {
        CachedInt(Cursor, record.data(), CACHE_V), BlobValueOf(Cursor, CACHE_M, record.data())};
  }
  return rows;
}

// Gives rows in rising Id order, for example "1:10:memo 1;2:20:memo 2;", so a mismatch prints as
// readable text.
std::string CachedText(const TCachedModel& Rows) {
  std::ostringstream out;
  for (const auto& [id, row] : Rows) out << id << ":" << row.V << ":" << row.M << ";";
  return out.str();
}

// What the cache-error callback saw and answers: Responses[0] for a first try, [1] for a retry.
struct TCachedReplies {
  uint8_t Responses[2] = {0, 0};
  std::string Calls;
};

// Logs the operation's number, with an "r" when it is a retry, and answers from the matching slot.
// With Responses {2, 3} a change that fails twice logs "1 1r " and is answered 2, then 3.
void RecordCachedReply(void* Data, int32_t, uint16_t, uint8_t*, uint8_t*, const std::exception&,
                       uint8_t OperationType, bool Retrying, uint8_t& Response) {
  auto* replies = static_cast<TCachedReplies*>(Data);
  replies->Calls += std::to_string(OperationType) + (Retrying ? "r " : " ");
  Response = replies->Responses[Retrying ? 1 : 0];
}

// Supplies the table that each test starts from. The definition is created through one cursor and
// then opened by another, and that second cursor is the one handed back.
class CachedUpdatesTest : public MaintenanceTest {
 protected:
  // Id (Integer, primary key), V (Integer, indexed), M (memo, full-text) and, when asked, H
  // (Integer, hidden, with an index of its own); answers a shared cursor on it.
  TDataCursor& MakeTable(const std::string& Name, bool WithHidden = false) {
    TDefinitionSet set;
    set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = set.Add("Id", dtInteger);
    set.AddIndex("ByV", {set.Add("V", dtInteger)}, false);
    set.Indexes[TEXT_INDEX_POS].KeyFields[0] = set.Add("M", dtBlob, stMemo);
    if (WithHidden) {
      set.Add("H", dtInteger);
      set.Fields.back().Hidden = true;
      // ByH names its key by CACHE_H and not by the number Add returns, so H has to stay the
      // fourth field added.
      set.AddIndex("ByH", {CACHE_H}, false);
    }
    Create(TableCursor(Name), set);
    TDataCursor& cursor = NewCursor();
    cursor.SetTableName(Name);
    cursor.OpenCursor(false);
    return cursor;
  }
};

// The model is changed in step with the copy, and the two are compared before and after each
// apply. The seed is fixed, so a failing round comes back the same on the next run.
TEST_F(CachedUpdatesTest, RandomChangesInTheCopyReachTheTable) {
  TDataCursor& table = MakeTable("model");
  TCachedModel model;
  for (int32_t id = 1; id <= 12; ++id) {
    model[id] = {id * 10, "memo " + std::to_string(id)};
    AppendCached(table, id, model[id].V, model[id].M);
  }
  std::mt19937 random(20261213);
  // New Ids start well above the first twelve and are not handed out twice, so an append cannot
  // collide with a live key or bring back a deleted one.
  int32_t nextId = 100;
  for (int round = 0; round < 6; ++round) {
    // Each round asks for a copy again after the last one was applied, so the comparison below
    // also shows that the new copy starts from the table's present rows.
    TDataCursor* copy = table.GetCachedUpdatesCursor();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->CachedUpdates());
    ASSERT_EQ(CachedRows(*copy), model) << round;
    // Taken before the delete, to count slots. From 12 used slots, one delete and two appends must
    // give 14; taking the deleted slot again would give 13.
    const int32_t used = copy->PhysicalRecordsUsed();

    // A delete and then two appends: the deleted slot is never taken again.
    const int32_t victim = std::next(model.begin(), random() % model.size())->first;
    DeleteCached(*copy, victim);
    model.erase(victim);
    for (int i = 0; i < 2; ++i) {
      const int32_t id = nextId++;
      model[id] = {id, "new " + std::to_string(id)};
      AppendCached(*copy, id, id, model[id].M);
    }
    EXPECT_EQ(copy->PhysicalRecordsUsed(), used + 2);

    for (int step = 0; step < 20; ++step) {
      // The model keeps at least three rows through every step, so the remainder is never taken by
      // zero.
      const int32_t pick = std::next(model.begin(), random() % model.size())->first;
      // Two of the four outcomes fall to default, so about half the steps are modifications.
      switch (random() % 4) {
        case 0:
          // With three rows left the delete is skipped and the step does nothing.
          if (model.size() > 3) {
            DeleteCached(*copy, pick);
            model.erase(pick);
          }
          break;
        case 1: {
          const int32_t id = nextId++;
          // Memo lengths run from 0 to 2999, so the empty memo is among the values tried.
          model[id] = {static_cast<int32_t>(random() % 1000), std::string(random() % 3000, 'a')};
          AppendCached(*copy, id, model[id].V, model[id].M);
          break;
        }
        default: {
          const std::string memo = "changed " + std::to_string(step);
          model[pick].V = static_cast<int32_t>(random() % 1000);
          // Half the modifications leave the memo alone, which checks that an apply keeps a memo
          // the copy did not change.
          const bool withMemo = random() % 2 == 0;
          if (withMemo) model[pick].M = memo;
          ModifyCached(*copy, pick, model[pick].V, withMemo ? &memo : nullptr);
          break;
        }
      }
    }
    // Checked before applying, so a failure here points at the copy's own edits and one after the
    // apply points at the write-back.
    ASSERT_EQ(CachedText(CachedRows(*copy)), CachedText(model)) << round;
    copy->ApplyCachedUpdatesToCursor(table, false);
    ASSERT_EQ(CachedText(CachedRows(table)), CachedText(model)) << round;
    // Catches a record written twice under one Id, which the map comparison above would hide.
    EXPECT_EQ(table.TotalRecordCount(), static_cast<int32_t>(model.size()));
  }

  // The table's own cursor is no copy: applying it does nothing.
  table.ApplyCachedUpdatesToCursor(table, false);
  EXPECT_EQ(CachedText(CachedRows(table)), CachedText(model));
}

// Both prefixes are 11 characters long, so record 2's memo is 1511 characters in every round and
// needs the same number of blocks. Record 3 changes only in V and keeps the word "memo", which
// record 2 gains and loses from round to round.
TEST_F(CachedUpdatesTest, AppliedMemosReuseTheirChainsAndReplaceTheirWordKeys) {
  TDataCursor& table = MakeTable("words");
  AppendCached(table, 1, 1, "alpha beta");
  AppendCached(table, 2, 2, "memo gamma " + std::string(1500, 'x'));
  AppendCached(table, 3, 3, "memo");
  int32_t blocks = 0;
  for (int32_t round = 0; round < 5; ++round) {
    TDataCursor* copy = table.GetCachedUpdatesCursor();
    // The same length each time: the chain holds it as it is.
    const std::string memo = (round % 2 == 0 ? "delta zeta " : "memo gamma ") +
                             std::string(1500, static_cast<char>('a' + round));
    ModifyCached(*copy, 2, round, &memo);
    ModifyCached(*copy, 3, round);
    copy->ApplyCachedUpdatesToCursor(table, false);
    // The first apply sets the baseline; the four rounds after it may not add a block.
    if (round == 0) blocks = table.PhysicalBlocksUsed();
    EXPECT_EQ(table.PhysicalBlocksUsed(), blocks) << round;
  }
  EXPECT_EQ(CachedRows(table)[2].M, "delta zeta " + std::string(1500, 'e'));
  table.CloseCursor(false);
  // One key per word per field per record, of the values the records hold now.
  EXPECT_EQ(TableCensus(FDir.File("words.dat")), std::vector<std::string>{});
}

// Record 1 is changed only in the copy and is written without a call. The change of 2, the delete
// of 3 and the append of 5 each meet the other cursor's work, and reach the callback as operations
// 1, 2 and 0.
TEST_F(CachedUpdatesTest, ChangesMadeMeanwhileGoToTheCallback) {
  struct TCase {
    uint8_t First;
    uint8_t Retry;
    const char* Calls;
    const char* Rows;
    bool Raises;
  };
  // The copy changes 1 and 2, deletes 3 and appends 5; meanwhile another cursor changes 2
  // and 3 and appends a 5 of its own.
  const char* stopped = "1:11;2:20;3:30;4:4;5:50;";
  const char* skipped = "1:11;2:20;3:30;4:4;5:50;";
  // Reply 0 ends the apply with an exception and 1 ends it quietly; 3 skips the record and goes
  // on; 2 tries again, and the retry is then answered from the second slot. An unlisted reply such
  // as 9 acts like 0. The rows come out alike in all cases, since every operation after record 1
  // conflicts, so the calls and the error code tell the cases apart.
  const std::vector<TCase> cases = {
      {0, 0, "1 ", stopped, true},      {1, 0, "1 ", stopped, false},
      {3, 0, "1 2 0 ", skipped, false}, {2, 3, "1 1r 2 2r 0 0r ", skipped, false},
      {9, 0, "1 ", stopped, true},
  };
  int n = 0;
  for (const TCase& c : cases) {
    TDataCursor& table = MakeTable("t" + std::to_string(++n));
    for (int32_t id = 1; id <= 4; ++id) AppendCached(table, id, id, "");
    // The copy has to be made before the other cursor writes; made afterwards, it would already
    // hold those changes and nothing would conflict.
    TDataCursor* copy = table.GetCachedUpdatesCursor();
    ModifyCached(*copy, 1, 11);
    ModifyCached(*copy, 2, 12);
    DeleteCached(*copy, 3);
    AppendCached(*copy, 5, 5, "");

    TDataCursor& other = NewCursor();
    other.SetTableName(table.TableName());
    other.OpenCursor(false);
    ModifyCached(other, 2, 20);
    ModifyCached(other, 3, 30);
    AppendCached(other, 5, 50, "");

    TCachedReplies replies;
    replies.Responses[0] = c.First;
    replies.Responses[1] = c.Retry;
    table.SetCacheErrorCallback(&replies, RecordCachedReply);
    // Stays 0 when the apply returns normally, which is what the cases that do not raise expect.
    int32_t code = 0;
    try {
      copy->ApplyCachedUpdatesToCursor(table, false);
    } catch (const EZELTIMEngineError& E) {
      code = E.ErrorCode();
    }
    EXPECT_EQ(code, c.Raises ? ZELTIM_KEYORRECDELETED : 0) << n;
    EXPECT_EQ(replies.Calls, c.Calls) << n;
    std::ostringstream rows;
    for (const auto& [id, row] : CachedRows(table)) rows << id << ":" << row.V << ";";
    EXPECT_EQ(rows.str(), c.Rows) << n;
  }
}

TEST_F(CachedUpdatesTest, TheCopyLeavesHiddenFieldsAlone) {
  TDataCursor& table = MakeTable("hidden", true);
  table.SetIndexName("ByV");
  for (int32_t id = 1; id <= 3; ++id) {
    std::vector<uint8_t> record(table.RecordSize());
    table.InitRecord(record.data());
    PutCachedInt(table, record.data(), CACHE_ID, id);
    // V falls as Id rises (9, 8, 7), so the order of ByV is the reverse of the primary key's and
    // the first record read shows which index is in use.
    PutCachedInt(table, record.data(), CACHE_V, 10 - id);
    PutCachedInt(table, record.data(), CACHE_H, 100 + id);
    table.AppendRecord(record.data(), true, true, false, false, false);
  }
  const size_t sessions = GetDataEngine()->DataSessions().size();
  TDataCursor* copy = table.GetCachedUpdatesCursor();
  EXPECT_EQ(GetDataEngine()->DataSessions().size(), sessions + 1);
  EXPECT_TRUE(copy->Temporary());
  EXPECT_TRUE(copy->Exclusive());
  EXPECT_TRUE(copy->DataDirectory()->InMemory());
  EXPECT_EQ(copy->ProperTableName(), "hidden");
  // Without the hidden field and the index it keys; in the cursor's order.
  EXPECT_EQ(copy->FieldCount(), 3);
  EXPECT_FALSE(copy->FieldExists("H"));
  // Only ByV is counted; the primary and full-text indexes are not part of this number.
  EXPECT_EQ(copy->IndexCount(), 1);
  EXPECT_EQ(copy->IndexName(), "ByV");
  EXPECT_EQ(copy->GetIndexDefinition(TEXT_INDEX_POS)->KeyFields[0], CACHE_M);
  std::vector<uint8_t> record(copy->RecordSize());
  copy->SetToBegin();
  ASSERT_EQ(copy->GetNextRecord(record.data()), 0);
  EXPECT_EQ(CachedInt(*copy, record.data(), CACHE_ID), 3);

  // A change of the copy keeps the hidden value of the table's record. A record appended
  // and changed again through the same buffer, whose bytes 1 to 4 the append stamped with
  // the copy's number, is still an append.
  const std::string memo = "now with text";
  ModifyCached(*copy, 2, 42, &memo);
  std::vector<uint8_t> added(copy->RecordSize());
  copy->InitRecord(added.data());
  PutCachedInt(*copy, added.data(), CACHE_ID, 4);
  PutCachedInt(*copy, added.data(), CACHE_V, 1);
  copy->AppendRecord(added.data(), true, true, false, false, false);
  // The copy took over three records, so the appended one is number 4.
  ASSERT_EQ(TDataCursor::GetRecordNo(added.data()), 4);
  PutCachedInt(*copy, added.data(), CACHE_V, 2);
  copy->ModifyRecord(added.data(), true, true, false);
  copy->ApplyCachedUpdatesToCursor(table, false);
  // Back to primary key order, so that the string below lists Ids 1 to 4; by V the rows would come
  // as 2, 7, 9, 42.
  table.SetIndexPos(PRIMARY_INDEX_POS);
  std::string hidden;
  table.SetToBegin();
  std::vector<uint8_t> row(table.RecordSize());
  while (table.GetNextRecord(row.data()) == 0) {
    hidden += std::to_string(CachedInt(table, row.data(), CACHE_V)) + "/" +
              std::to_string(CachedInt(table, row.data(), CACHE_H)) + " ";
  }
  // Id 2 has its new V and its old 102. Id 4 shows the V of its second write, and a blank H, read
  // as -1, because the copy has no such field to take a value from.
  EXPECT_EQ(hidden, "9/101 42/102 7/103 2/-1 ");
  EXPECT_EQ(CachedRows(table)[2].M, memo);

  // Closing the cursor frees the copy's session and forgets the callback.
  TCachedReplies replies;
  table.SetCacheErrorCallback(&replies, RecordCachedReply);
  table.CloseCursor(false);
  EXPECT_EQ(GetDataEngine()->DataSessions().size(), sessions);
  EXPECT_EQ(table.CacheDataCursor(), nullptr);
  // Starts at 7 so that the 0 checked below must have been written by CacheError itself; the empty
  // call log shows that the callback was not reached.
  uint8_t response = 7;
  table.CacheError(1, nullptr, nullptr, std::runtime_error("x"), 1, false, response);
  EXPECT_EQ(response, 0);
  EXPECT_EQ(replies.Calls, "");
}

// The records are appended before the mapping is set, because AppendCached addresses Id, V and the
// memo by their unmapped numbers.
TEST_F(CachedUpdatesTest, AResultSetsCopyShowsItsMappedFields) {
  MakeTable("mapped").CloseCursor(false);
  TDataCursor& result = NewCursor();
  result.SetTableName("mapped");
  result.SetResultSet(true);
  result.SetSourceTable(true);
  result.OpenCursor(false);
  AppendCached(result, 1, 5, "kept");
  AppendCached(result, 2, 6, "also kept");
  // The result shows V first and Id second, without the memo.
  const std::vector<TFieldDefinition> mapping = {*result.GetFieldDefinitionByPos(CACHE_V),
                                                 *result.GetFieldDefinitionByPos(CACHE_ID)};
  result.SetFieldMapping(mapping);

  TDataCursor* copy = result.GetCachedUpdatesCursor();
  ASSERT_EQ(copy->FieldCount(), 2);
  EXPECT_EQ(copy->GetFieldDefinitionByPos(1)->FieldName, "V");
  std::vector<uint8_t> record(copy->RecordSize());
  std::string seen;
  copy->SetToBegin();
  while (copy->GetNextRecord(record.data()) == 0) {
    // In the copy field 2 is Id and field 1 is V, so the literals here run opposite to CACHE_ID
    // and CACHE_V.
    seen += std::to_string(CachedInt(*copy, record.data(), 2)) + "=" +
            std::to_string(CachedInt(*copy, record.data(), 1)) + " ";
  }
  EXPECT_EQ(seen, "1=5 2=6 ");

  // V of record 2 changes through the copy; the memo the result does not show stays.
  copy->SetToBegin();
  // Steps to the second record by hand: SeekCached would compare field 1, which is V here, with
  // the Id.
  ASSERT_EQ(copy->GetNextRecord(record.data()), 0);
  ASSERT_EQ(copy->GetNextRecord(record.data()), 0);
  ASSERT_EQ(copy->GetCurrentRecord(record.data(), true), 0);
  PutCachedInt(*copy, record.data(), 1, 60);
  copy->ModifyRecord(record.data(), true, true, false);
  copy->ApplyCachedUpdatesToCursor(result, false);

  // A cursor without the mapping sees all the fields, so it can show both the new V and the memo
  // that the copy never held.
  TDataCursor& plain = NewCursor();
  plain.SetTableName("mapped");
  plain.OpenCursor(false);
  EXPECT_EQ(CachedText(CachedRows(plain)), "1:5:kept;2:60:also kept;");
}

}  // namespace
}  // namespace zeltim::test
