// Restructuring tables: the way each kind of change takes (a new table, an index rebuild or
// the definitions rewritten in place) and its result, the losses reported while records are
// carried over, the table left byte for byte as it was by a stop or by a failure that is no
// loss, random sequences of changes against a model, and kills in the middle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/cursor/maintenance/table_file_swap.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/report_callbacks.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/text/path_routines.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"
#include "tests/support/blob_value.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {
namespace {

inline constexpr const char* STAFF_TABLE = "staff";
inline constexpr uint16_t STAFF_STRING_LENGTH = 20;

// A field's value as text; nullopt for NULL.
using TValue = std::optional<std::string>;
using TRow = std::vector<TValue>;

// The data-lost callback's record: every question, and the answers it gives (Continue
// cleared at question StopAt, StopAsking set from question StopAskingAt on).
struct TLosses {
  int32_t StopAt = 0;
  int32_t StopAskingAt = 0;
  std::vector<std::pair<uint8_t, std::string>> Asked;
};

void NoteLoss(void* ClientData, uint8_t Cause, const std::string& ContextInfo, bool& Continue,
              bool& StopAsking) {
  auto& losses = *static_cast<TLosses*>(ClientData);
  losses.Asked.emplace_back(Cause, ContextInfo);
  const auto asked = static_cast<int32_t>(losses.Asked.size());
  if (asked == losses.StopAt) Continue = false;
  if (losses.StopAskingAt > 0 && asked >= losses.StopAskingAt) StopAsking = true;
}

int32_t CountCause(const TLosses& Losses, uint8_t Cause, const std::string& Context) {
  return static_cast<int32_t>(
      std::count(Losses.Asked.begin(), Losses.Asked.end(), std::make_pair(Cause, Context)));
}

// Id (Integer, primary key), Name (String 20, indexed "ByName"), Code (String 20), Amount
// (Integer, default 7), Note (Memo, in the full-text index).
TDefinitionSet StaffSet() {
  TDefinitionSet set;
  set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = set.Add("Id", dtInteger);
  const uint16_t name = set.Add("Name", dtString, 0, STAFF_STRING_LENGTH);
  set.Add("Code", dtString, 0, STAFF_STRING_LENGTH);
  set.Add("Amount", dtInteger);
  set.Fields.back().Default = "7";
  set.Indexes[TEXT_INDEX_POS].KeyFields[0] = set.Add("Note", dtBlob, stMemo);
  set.AddIndex("ByName", {name}, false);
  return set;
}

// Kills itself at the Moment-th progress report.
void KillAtProgress(void* ClientData, uint16_t /*PercentDone*/) {
  auto& left = *static_cast<int32_t*>(ClientData);
  if (--left == 0) raise(SIGKILL);
}

// Changes the parameters of the call beyond the definitions.
struct TAlterOptions {
  std::string Description = "Made by a test";
  uint16_t UserMajorVersion = 2;
  int32_t LastAutoIncValue = -1;
  bool SuppressBackups = false;
  TLosses* Losses = nullptr;
  // The progress report at which the process kills itself; none when nullptr.
  int32_t* KillAt = nullptr;
};

class AlterTableTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    FPrivate = FDir.File("private/");
    std::filesystem::create_directory(FPrivate);
    Directory()->DataSession()->SetPrivateDirectory(FPrivate);
  }
  void TearDown() override {
    MaintenanceTest::TearDown();
    GetDataEngine()->SetMaxDataBufferCount(8192);
    GetDataEngine()->SetMaxIndexBufferCount(8192);
    GetDataEngine()->SetMaxBlobBufferCount(8192);
  }

  // Creates the staff table with Rows (Id, Name, Code, Amount, Note; an empty text is NULL).
  void MakeStaff(const std::vector<TRow>& Rows, TDefinitionSet Set = StaffSet()) {
    TDataCursor& cursor = TableCursor(STAFF_TABLE, FOwner);
    Create(cursor, Set, false, true);
    for (const TRow& row : Rows) Append(cursor, row);
    cursor.CloseCursor(false);
  }

  // Appends a row of values in field order through the cursor.
  static void Append(TDataCursor& Cursor, const TRow& Row) {
    std::vector<uint8_t> buffer(Cursor.RecordSize(), 0);
    Cursor.InitRecord(buffer.data());
    for (uint16_t position = 1; position <= Row.size(); ++position) {
      const TFieldDefinition& field = *Cursor.GetPhysicalFieldDefinitionByPos(position);
      const TValue& value = Row[position - 1];
      if (!value) {
        if (field.DataType != dtBlob)
          Cursor.PutField(position, buffer.data(), nullptr, false, false);
        continue;
      }
      if (field.DataType == dtBlob) {
        TBlobValues blobs(Cursor);
        int32_t size = 0;
        blobs.OpenBlob(position, buffer.data(), BLOB_OPEN_READ_WRITE, false, false, size);
        blobs.PutBlob(position, buffer.data(), 0, value->data(),
                      static_cast<int32_t>(value->size()), false);
      } else if (field.DataType == dtInteger) {
        const int32_t number = std::stoi(*value);
        Cursor.PutField(position, buffer.data(), &number, false, false);
      } else {
        std::vector<char> text(field.DataSize + 1, 0);
        std::strncpy(text.data(), value->c_str(), field.DataSize);
        Cursor.PutField(position, buffer.data(), text.data(), false, false);
      }
    }
    Cursor.AppendRecord(buffer.data(), false, true, false, false, false);
  }

  // The record's values in field order, as text.
  static TRow ReadRow(TDataCursor& Cursor, const uint8_t* Record) {
    TRow row;
    std::vector<uint8_t> copy(Record, Record + Cursor.RecordSize());
    for (uint16_t position = 1; position <= Cursor.FieldCount(); ++position) {
      const TFieldDefinition& field = *Cursor.GetFieldDefinitionByPos(position);
      bool blank = true;
      Cursor.GetField(position, copy.data(), nullptr, blank);
      if (blank) {
        row.emplace_back();
        continue;
      }
      if (field.DataType == dtBlob) {
        row.emplace_back(BlobValueOf(Cursor, position, copy.data()));
      } else if (field.DataType == dtInteger) {
        int32_t number = 0;
        Cursor.GetField(position, copy.data(), &number, blank);
        row.emplace_back(std::to_string(number));
      } else {
        std::vector<char> text(field.DataSize + 1, 0);
        Cursor.GetField(position, copy.data(), text.data(), blank);
        row.emplace_back(text.data());
      }
    }
    return row;
  }

  // Every record by record identifier, read in physical order.
  std::map<int32_t, TRow> ReadTable(const std::string& Name = STAFF_TABLE) {
    TDataCursor& cursor = TableCursor(Name, FOwner);
    cursor.OpenCursor(false);
    cursor.SetIndexPos(PHYSICAL_INDEX_POS);
    std::map<int32_t, TRow> rows;
    std::vector<uint8_t> buffer(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      rows[TDataCursor::GetRecordID(buffer.data())] = ReadRow(cursor, buffer.data());
    }
    cursor.CloseCursor(false);
    return rows;
  }

  // The record identifiers in the order of the named index.
  std::vector<int32_t> ReadOrder(const std::string& IndexName,
                                 const std::string& Name = STAFF_TABLE) {
    TDataCursor& cursor = TableCursor(Name, FOwner);
    cursor.OpenCursor(false);
    cursor.SetIndexName(IndexName);
    std::vector<int32_t> ids;
    std::vector<uint8_t> buffer(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      ids.push_back(TDataCursor::GetRecordID(buffer.data()));
    }
    cursor.CloseCursor(false);
    return ids;
  }

  // The table's definitions as a set to change and give back.
  TDefinitionSet CurrentSet(const std::string& Name = STAFF_TABLE) {
    TDataCursor& cursor = TableCursor(Name, FOwner);
    cursor.OpenCursor(false);
    TDefinitionSet set;
    for (uint16_t position = 1; position <= cursor.PhysicalFieldCount(); ++position) {
      set.Fields.push_back(*cursor.GetPhysicalFieldDefinitionByPos(position));
    }
    set.IndexCount = cursor.IndexCount();
    for (uint8_t slot = PRIMARY_INDEX_POS; slot <= set.IndexCount; ++slot) {
      set.Indexes[slot] = *cursor.GetIndexDefinition(slot);
    }
    set.Indexes[TEXT_INDEX_POS] = *cursor.GetIndexDefinition(TEXT_INDEX_POS);
    set.IndexPageSize = cursor.IndexPageSize();
    set.BlobBlockSize = cursor.BlobBlockSize();
    set.LocaleID = cursor.LocaleID();
    cursor.CloseCursor(false);
    return set;
  }

  void Alter(TDefinitionSet& Set, const TAlterOptions& Options = {},
             const std::string& Name = STAFF_TABLE) {
    TDataCursor& cursor = TableCursor(Name, FOwner);
    if (Options.Losses != nullptr) cursor.SetDataLostCallback(Options.Losses, NoteLoss);
    if (Options.KillAt != nullptr) cursor.SetProgressCallback(Options.KillAt, KillAtProgress);
    cursor.AlterTable(Set.LocaleID, Options.UserMajorVersion, 3, Set.Encrypted, Set.Password,
                      Options.Description, Set.IndexPageSize, Set.BlobBlockSize,
                      Options.LastAutoIncValue, nullptr, {}, {}, Options.SuppressBackups, true,
                      true, static_cast<uint16_t>(Set.Fields.size()), Set.Fields, Set.IndexCount,
                      Set.Indexes);
  }

  // Each of the table's three files holds the bytes it held.
  void ExpectImages(const std::vector<std::string>& Before) const {
    const std::vector<std::string> after = Images();
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_TRUE(after[i] == Before[i]) << TableFiles(STAFF_TABLE)[i] << " changed";
    }
  }
  bool FileThere(const std::string& Extension, const std::string& Name = STAFF_TABLE) const {
    return PlainFileExists(FDir.File(Name + Extension));
  }
  void RemoveBackups(const std::string& Name = STAFF_TABLE) const {
    for (const char* extension : {".dbk", ".ibk", ".bbk"}) {
      std::filesystem::remove(FDir.File(Name + extension));
    }
  }
  std::vector<std::string> Images(const std::string& Name = STAFF_TABLE) const {
    std::vector<std::string> images;
    for (const std::string& path : TableFiles(Name)) {
      images.push_back(PlainFileExists(path) ? ReadFileContents(path) : std::string());
    }
    return images;
  }
  // No table file is left in the private folder (the lock file of its directory may stay).
  bool PrivateFolderEmpty() const {
    for (const auto& entry : std::filesystem::directory_iterator(FPrivate)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".dat" || extension == ".idx" || extension == ".blb") {
        ADD_FAILURE() << "left behind: " << entry.path();
        return false;
      }
    }
    return true;
  }

  int32_t LastRecordID(const std::string& Name = STAFF_TABLE) {
    TDataCursor& cursor = TableCursor(Name, FOwner);
    cursor.OpenCursor(false);
    const int32_t last = cursor.LastRecordID();
    cursor.CloseCursor(false);
    return last;
  }

  // A forked child drops the descriptors it inherits, and with them the files the parent's
  // engine holds open (the folder's lock file among them): the child starts the engine afresh
  // and works through a session of its own on the same folder.
  void UseOwnSessionInChild() {
    ForgetInheritedFiles();
    FOwner = OpenDirectory(NewSession());
    FOwner->DataSession()->SetPrivateDirectory(FPrivate);
  }

  std::string FPrivate;
  // The directory the helpers work in; the test's folder when nullptr.
  TDataDirectory* FOwner = nullptr;
};

TRow StaffRow(int32_t Id, const std::string& Name, TValue Code, TValue Amount, TValue Note) {
  return {std::to_string(Id), Name, std::move(Code), std::move(Amount), std::move(Note)};
}

std::vector<TRow> SomeStaff(int32_t Count) {
  std::vector<TRow> rows;
  for (int32_t i = 1; i <= Count; ++i) {
    rows.push_back(StaffRow(i, "name" + std::to_string(i % 5), std::to_string(i * 10),
                            std::to_string(i), "note number " + std::to_string(i)));
  }
  return rows;
}

// Each kind of change takes its way, shown by the backups it leaves (a new table ".dbk", an
// index rebuild ".ibk", in place neither), and gives its result.
TEST_F(AlterTableTest, EachChangeTakesItsWay) {
  enum TWay { InPlace, Rebuild, Restructure };
  struct TCase {
    const char* Label;
    std::function<void(TDefinitionSet&, TAlterOptions&)> Change;
    TWay Way;
    std::function<void()> Check;
  };
  const auto fieldName = [this](uint16_t Position) {
    return CurrentSet().Fields[Position - 1].FieldName;
  };
  const TCase cases[] = {
      {"a field renamed", [](TDefinitionSet& S, TAlterOptions&) { S.Fields[1].FieldName = "Who"; },
       InPlace,
       [&] {
         EXPECT_EQ(fieldName(2), "Who");
         EXPECT_EQ(ReadTable().at(3)[1], "name3");
       }},
      {"a field described",
       [](TDefinitionSet& S, TAlterOptions&) { S.Fields[2].Description = "the code"; }, InPlace,
       [this] { EXPECT_EQ(CurrentSet().Fields[2].Description, "the code"); }},
      {"an index renamed",
       [](TDefinitionSet& S, TAlterOptions&) { S.Indexes[1].IndexName = "Names"; }, InPlace,
       [this] { EXPECT_EQ(ReadOrder("Names").size(), 6u); }},
      {"INTEGER to AUTOINC",
       [](TDefinitionSet& S, TAlterOptions&) { S.Fields[3].SubType = stAutoInc; }, Restructure,
       [this] {
         EXPECT_EQ(CurrentSet().Fields[3].SubType, stAutoInc);
         EXPECT_EQ(ReadTable().at(6)[3], "6");
         EXPECT_EQ(TableCursor(STAFF_TABLE).LastAutoIncID(), 6);
       }},
      {"the description, -1 keeps the counter",
       [](TDefinitionSet&, TAlterOptions& O) {
         O.Description = "Staff";
         O.UserMajorVersion = 9;
       },
       InPlace,
       [this] {
         TDataCursor& cursor = TableCursor(STAFF_TABLE);
         EXPECT_EQ(cursor.Description(), "Staff");
         EXPECT_EQ(cursor.UserMajorVersion(), 9);
         EXPECT_EQ(cursor.LastAutoIncID(), 0);
       }},
      {"a lower counter is set as given",
       [](TDefinitionSet&, TAlterOptions& O) { O.LastAutoIncValue = 3; }, InPlace,
       [this] { EXPECT_EQ(TableCursor(STAFF_TABLE).LastAutoIncID(), 3); }},
      {"an index added", [](TDefinitionSet& S, TAlterOptions&) { S.AddIndex("ByCode", {3}, true); },
       Rebuild,
       [this] {
         const std::vector<int32_t> expected = {1, 2, 3, 4, 5, 6};
         EXPECT_EQ(ReadOrder("ByCode"), expected);
       }},
      {"an index made descending",
       [](TDefinitionSet& S, TAlterOptions&) { S.Indexes[1].KeyDescendingFields[0] = true; },
       Rebuild,
       [this] {
         const std::vector<int32_t> order = ReadOrder("ByName");
         ASSERT_EQ(order.size(), 6u);
         EXPECT_EQ(order.front() % 5, 4);  // "name4" first
       }},
      {"a field added",
       [](TDefinitionSet& S, TAlterOptions&) {
         S.Add("Extra", dtInteger);
         S.Fields.back().FieldNum = 100;
         S.Fields.back().Default = "5";
       },
       Restructure,
       [this] {
         EXPECT_EQ(ReadTable().at(2)[5], "5");
         EXPECT_EQ(CurrentSet().Fields[5].FieldNum, 6);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    MakeStaff(SomeStaff(6));
    const std::map<int32_t, TRow> before = ReadTable();
    TDefinitionSet set = CurrentSet();
    TAlterOptions options;
    c.Change(set, options);
    Alter(set, options);
    EXPECT_EQ(FileThere(".dbk"), c.Way == Restructure);
    EXPECT_EQ(FileThere(".ibk"), c.Way != InPlace);
    EXPECT_EQ(ReadTable().size(), before.size());
    EXPECT_EQ(LastRecordID(), 6);
    c.Check();
    EXPECT_TRUE(PrivateFolderEmpty());
    TableCursor(STAFF_TABLE).DeleteTable();
    RemoveBackups();
  }
}

// An AUTOINC field turned back into a plain INTEGER changes no record: only its definition is
// rewritten.
TEST_F(AlterTableTest, AutoIncBackToIntegerIsRewrittenInPlace) {
  TDefinitionSet initial = StaffSet();
  initial.Fields[3].SubType = stAutoInc;
  initial.Fields[3].Default.clear();
  MakeStaff({StaffRow(1, "a", "1", std::nullopt, "x"), StaffRow(2, "b", "2", std::nullopt, "y")},
            initial);
  TDefinitionSet set = CurrentSet();
  set.Fields[3].SubType = 0;
  Alter(set);
  EXPECT_FALSE(FileThere(".dbk"));
  EXPECT_FALSE(FileThere(".ibk"));
  EXPECT_EQ(CurrentSet().Fields[3].SubType, 0);
  EXPECT_EQ(ReadTable().at(2)[3], "2");
}

// The losses of a restructure, each reported naming its field or index and accepted: values
// that do not convert stay at the field's default, a dropped field is reported once per
// record, a unique index over duplicates keeps the first record of each key; StopAsking
// silences every further question.
TEST_F(AlterTableTest, LossesAreReportedAndAccepted) {
  const std::vector<TRow> rows = {
      StaffRow(1, "ann", "12", "1", "a"), StaffRow(2, "bob", "x1", "2", "b"),
      StaffRow(3, "ann", "30", "3", "c"), StaffRow(4, "cid", "zz", "4", "d"),
      StaffRow(5, "bob", "y", "5", "e"),
  };
  struct TCase {
    const char* Label;
    std::function<void(TDefinitionSet&)> Change;
    int32_t StopAskingAt;
    uint8_t Cause;
    std::string Context;
    int32_t Asked;
    std::function<void(const std::map<int32_t, TRow>&)> Check;
  };
  const TCase cases[] = {
      {"Code to INTEGER",
       [](TDefinitionSet& S) {
         S.Fields[2].DataType = dtInteger;
         S.Fields[2].Length = 0;
         S.Fields[2].Default = "-1";
       },
       0, dlFieldConversion, "Code", 3,
       [](const std::map<int32_t, TRow>& R) {
         EXPECT_EQ(R.at(1)[2], "12");
         EXPECT_EQ(R.at(2)[2], "-1");
         EXPECT_EQ(R.at(3)[2], "30");
         EXPECT_EQ(R.at(5)[2], "-1");
       }},
      {"Code to INTEGER, StopAsking at once",
       [](TDefinitionSet& S) {
         S.Fields[2].DataType = dtInteger;
         S.Fields[2].Length = 0;
       },
       1, dlFieldConversion, "Code", 1,
       [](const std::map<int32_t, TRow>& R) {
         EXPECT_EQ(R.at(4)[2], std::nullopt);
         EXPECT_EQ(R.at(3)[2], "30");
       }},
      {"Amount dropped", [](TDefinitionSet& S) { S.Fields.erase(S.Fields.begin() + 3); }, 0,
       dlFieldDeletion, "Amount", 5,
       [](const std::map<int32_t, TRow>& R) {
         EXPECT_EQ(R.at(5).size(), 4u);
         EXPECT_EQ(R.at(5)[3], "e");
       }},
      {"a unique name index with a field added",
       [](TDefinitionSet& S) {
         S.Indexes[1].KeyUnique = true;
         S.Add("More", dtInteger);
         S.Fields.back().FieldNum = 6;
       },
       0, dlKeyViolation, "ByName", 2,
       [](const std::map<int32_t, TRow>& R) {
         EXPECT_EQ(R.size(), 3u);
         EXPECT_TRUE(R.count(1) && R.count(2) && R.count(4));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    MakeStaff(rows);
    TDefinitionSet set = CurrentSet();
    c.Change(set);
    TLosses losses;
    losses.StopAskingAt = c.StopAskingAt;
    Alter(set, {.Losses = &losses});
    EXPECT_TRUE(FileThere(".dbk"));
    EXPECT_EQ(static_cast<int32_t>(losses.Asked.size()), c.Asked);
    EXPECT_EQ(CountCause(losses, c.Cause, c.Context), c.Asked);
    c.Check(ReadTable());
    EXPECT_EQ(LastRecordID(), 5);
    TableCursor(STAFF_TABLE).DeleteTable();
    RemoveBackups();
  }
}

// An index rebuild over duplicates removes the later records of each key once the pass is
// over: the other indexes and the full-text index lose them too.
TEST_F(AlterTableTest, ARebuiltUniqueIndexRemovesTheLaterDuplicates) {
  MakeStaff({StaffRow(1, "ann", "1", "1", "alpha"), StaffRow(2, "bob", "2", "2", "beta"),
             StaffRow(3, "ann", "3", "3", "gamma"), StaffRow(4, "ann", "4", "4", "delta")});
  TDefinitionSet set = CurrentSet();
  set.Indexes[1].KeyUnique = true;
  TLosses losses;
  Alter(set, {.Losses = &losses});
  EXPECT_TRUE(FileThere(".ibk"));
  EXPECT_EQ(CountCause(losses, dlKeyViolation, "ByName"), 2);
  const std::vector<int32_t> byName = {1, 2};
  EXPECT_EQ(ReadOrder("ByName"), byName);
  EXPECT_EQ(ReadOrder(""), byName);
  EXPECT_EQ(ReadTable().size(), 2u);
}

// Continue False in either way leaves the three files byte for byte as they were, also after
// violations accepted earlier, with caches small enough to write dirty blocks meanwhile.
TEST_F(AlterTableTest, ContinueFalseLeavesTheFilesAsTheyWere) {
  GetDataEngine()->SetMaxDataBufferCount(4);
  GetDataEngine()->SetMaxIndexBufferCount(4);
  GetDataEngine()->SetMaxBlobBufferCount(4);
  std::vector<TRow> rows;
  for (int32_t i = 1; i <= 400; ++i) {
    rows.push_back(StaffRow(i, "n" + std::to_string(i % 150), i % 3 ? std::to_string(i) : "x", "1",
                            "some words " + std::to_string(i)));
  }
  struct TCase {
    const char* Label;
    std::function<void(TDefinitionSet&)> Change;
  };
  const TCase cases[] = {
      {"rebuild", [](TDefinitionSet& S) { S.Indexes[1].KeyUnique = true; }},
      {"restructure",
       [](TDefinitionSet& S) {
         S.Indexes[1].KeyUnique = true;
         S.Fields[2].DataType = dtInteger;
         S.Fields[2].Length = 0;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    MakeStaff(rows);
    const std::vector<std::string> before = Images();
    TDefinitionSet set = CurrentSet();
    c.Change(set);
    TLosses losses;
    losses.StopAt = 200;
    Alter(set, {.Losses = &losses});
    EXPECT_EQ(losses.Asked.size(), 200u);
    ExpectImages(before);
    EXPECT_FALSE(FileThere(".dbk") || FileThere(".ibk"));
    EXPECT_TRUE(PrivateFolderEmpty());
    EXPECT_EQ(ReadTable().size(), 400u);
    TableCursor(STAFF_TABLE).DeleteTable();
  }
}

// A write that fails for another reason than the new definitions (here the file-size limit
// of the process), while a new table is filled or while indexes are rebuilt, is no loss: with
// or without a callback the operation is raised, the table stays byte for byte as it was and
// neither a new table nor a copy of the index is left behind.
TEST_F(AlterTableTest, AFailedWriteIsRaisedAndChangesNothing) {
  std::vector<TRow> rows;
  const std::string note(300, 'n');
  for (int32_t i = 1; i <= 600; ++i) {
    rows.push_back(StaffRow(i, "name", std::to_string(i), "1", note));
  }
  struct TCase {
    const char* Label;
    std::function<void(TDefinitionSet&)> Change;
    // The file-size limit, from the size of the table's index file.
    std::function<rlim_t(size_t)> Limit;
  };
  const TCase cases[] = {
      // Room for the new table's first records, far less than all of them need.
      {"restructure", [](TDefinitionSet& S) { S.Fields[2].Length = 40; },
       [](size_t) { return rlim_t{64 * 1024}; }},
      // Room for the copy of the index file, not for the grown index.
      {"index rebuild", [](TDefinitionSet& S) { S.AddIndex("ByCode", {3}, true); },
       [](size_t IndexSize) { return rlim_t{IndexSize + 2048}; }},
  };
  for (const TCase& c : cases) {
    MakeStaff(rows);
    const std::vector<std::string> before = Images();
    for (const bool withCallback : {false, true}) {
      SCOPED_TRACE(std::string(c.Label) + (withCallback ? ", with a callback" : ", no callback"));
      const int result = RunInChildProcess([&] {
        signal(SIGXFSZ, SIG_IGN);
        UseOwnSessionInChild();
        TDefinitionSet set = CurrentSet();
        c.Change(set);
        rlimit limit{.rlim_cur = c.Limit(before[1].size()), .rlim_max = RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        TLosses losses;
        TAlterOptions options;
        if (withCallback) options.Losses = &losses;
        const uint16_t code = ErrorCodeOf([&] { Alter(set, options); });
        if (code == 0) return 2;
        return losses.Asked.empty() ? 0 : 3;
      });
      EXPECT_EQ(result, 0);
      ExpectImages(before);
      EXPECT_FALSE(FileThere(".dbk") || FileThere(".ibk"));
      EXPECT_FALSE(PlainFileExists(PendingIndexCopyName(*Directory(), STAFF_TABLE)));
      EXPECT_TRUE(PrivateFolderEmpty());
    }
    TableCursor(STAFF_TABLE).DeleteTable();
  }
}

// A table in memory is restructured in memory and keeps no backups; its records and record
// identifiers stay.
TEST_F(AlterTableTest, ATableInMemoryKeepsNoBackups) {
  FOwner = Directory()->DataSession()->OpenDataDirectory(MEMORY_DIRECTORY_NAME, "Work", false,
                                                         false, true);
  MakeStaff(SomeStaff(5));
  TDefinitionSet set = CurrentSet();
  set.Fields[2].Length = 30;
  Alter(set);
  EXPECT_EQ(CurrentSet().Fields[2].Length, 30);
  EXPECT_EQ(ReadTable().at(5)[2], "50");
  EXPECT_EQ(LastRecordID(), 5);
  for (const char* extension : {".dbk", ".ibk", ".bbk"}) {
    EXPECT_FALSE(
        GetDataEngine()->FileExists(FOwner->Directory() + STAFF_TABLE + extension, true, false))
        << extension;
  }
}

// A table and what it should hold: its fields by position, the records by record
// identifier, and its secondary indexes by the name of their one key field.
struct TStaffModel {
  struct TField {
    std::string Name;
    uint8_t DataType;
    std::string Default;
  };
  std::vector<TField> Fields;
  std::map<int32_t, TRow> Rows;
  std::map<std::string, std::string> Indexes;

  size_t Position(const std::string& Name) const {
    for (size_t i = 0; i < Fields.size(); ++i) {
      if (Fields[i].Name == Name) return i;
    }
    ADD_FAILURE() << "no field " << Name;
    return 0;
  }
  bool Indexed(const std::string& Name) const {
    for (const auto& index : Indexes) {
      if (index.second == Name) return true;
    }
    return Name == "Id" || Name == "Note";
  }
  // The record identifiers in the order of an index on Field: NULL first, then by value,
  // equal keys by record identifier.
  std::vector<int32_t> Order(const std::string& Field) const {
    const size_t position = Position(Field);
    const bool numeric = Fields[position].DataType == dtInteger;
    std::vector<int32_t> ids;
    for (const auto& row : Rows) ids.push_back(row.first);
    std::stable_sort(ids.begin(), ids.end(), [&](int32_t A, int32_t B) {
      const TValue& a = Rows.at(A)[position];
      const TValue& b = Rows.at(B)[position];
      if (!a || !b) return !a && b;
      return numeric ? std::stoi(*a) < std::stoi(*b) : *a < *b;
    });
    return ids;
  }
};

// Whether a text is a whole integer the conversion to INTEGER takes.
bool IsIntegerText(const std::string& Text) {
  const size_t digits = Text.size() - (Text.starts_with("-") ? 1 : 0);
  return digits > 0 && digits <= 9 &&
         std::all_of(Text.end() - static_cast<std::ptrdiff_t>(digits), Text.end(),
                     [](char C) { return C >= '0' && C <= '9'; });
}

// Random sequences of changes (fields added, dropped, retyped and renamed; indexes added,
// dropped and moved to another field) on a few thousand records, each checked against the
// model: every value, NULL and default by record identifier, the last record identifier, and
// each index read in the model's order.
TEST_F(AlterTableTest, RandomChangesFollowTheModel) {
  std::mt19937 random(20261213);
  const auto pick = [&random](int32_t Count) {
    return static_cast<int32_t>(random() % static_cast<uint32_t>(Count));
  };
  const auto word = [&](bool Digits) -> std::string {
    if (Digits) return std::to_string(pick(2000) - 1000);
    std::string text;
    for (int32_t i = 0, length = 1 + pick(6); i < length; ++i) text += char('a' + pick(5));
    return text;
  };
  TStaffModel model;
  model.Fields = {
      {"Id", dtInteger, ""}, {"Name", dtString, ""}, {"Qty", dtInteger, ""}, {"Note", dtBlob, ""}};
  TDefinitionSet initial;
  initial.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = initial.Add("Id", dtInteger);
  initial.Add("Name", dtString, 0, STAFF_STRING_LENGTH);
  initial.Add("Qty", dtInteger);
  initial.Indexes[TEXT_INDEX_POS].KeyFields[0] = initial.Add("Note", dtBlob, stMemo);
  initial.AddIndex("ByName", {2}, false);
  model.Indexes["ByName"] = "Name";
  std::vector<TRow> rows;
  for (int32_t id = 1; id <= 2000; ++id) {
    TRow row = {std::to_string(id), pick(4) ? TValue(word(pick(3) == 0)) : std::nullopt,
                pick(5) ? TValue(std::to_string(pick(200) - 100)) : std::nullopt,
                pick(3) ? TValue("note " + word(false)) : std::nullopt};
    model.Rows[id] = row;
    rows.push_back(row);
  }
  MakeStaff(rows, initial);

  for (int32_t step = 1; step <= 24; ++step) {
    TDefinitionSet set = CurrentSet();
    std::vector<std::string> plain;  // fields that no index and no key needs
    for (const TStaffModel::TField& field : model.Fields) {
      if (!model.Indexed(field.Name)) plain.push_back(field.Name);
    }
    std::string change;
    switch (pick(7)) {
      case 0: {
        const bool numeric = pick(2) == 0;
        const std::string name = "F" + std::to_string(step);
        set.Add(name, numeric ? dtInteger : dtString, 0, numeric ? 0 : STAFF_STRING_LENGTH);
        set.Fields.back().FieldNum = static_cast<uint16_t>(1000 + step);
        if (numeric) set.Fields.back().Default = "5";
        model.Fields.push_back({name, set.Fields.back().DataType, numeric ? "5" : ""});
        for (auto& row : model.Rows) row.second.push_back(numeric ? TValue("5") : std::nullopt);
        change = "add " + name;
        break;
      }
      case 1: {
        if (plain.empty()) continue;
        const std::string name = plain[pick(static_cast<int32_t>(plain.size()))];
        const size_t position = model.Position(name);
        set.Fields.erase(set.Fields.begin() + static_cast<std::ptrdiff_t>(position));
        model.Fields.erase(model.Fields.begin() + static_cast<std::ptrdiff_t>(position));
        for (auto& row : model.Rows) {
          row.second.erase(row.second.begin() + static_cast<std::ptrdiff_t>(position));
        }
        change = "drop " + name;
        break;
      }
      case 2: {
        if (plain.empty()) continue;
        const std::string name = plain[pick(static_cast<int32_t>(plain.size()))];
        const size_t position = model.Position(name);
        TFieldDefinition& field = set.Fields[position];
        TStaffModel::TField& modelField = model.Fields[position];
        if (field.DataType == dtInteger) {
          field.DataType = dtString;
          field.Length = STAFF_STRING_LENGTH;
          field.Default.clear();
          modelField = {name, dtString, ""};
        } else {
          field.DataType = dtInteger;
          field.Length = 0;
          field.Default = "-1";
          modelField = {name, dtInteger, "-1"};
          for (auto& row : model.Rows) {
            TValue& value = row.second[position];
            if (value && !IsIntegerText(*value)) value = "-1";
            if (value) value = std::to_string(std::stoi(*value));
          }
        }
        change = "retype " + name;
        break;
      }
      case 3: {
        const size_t position =
            1 + static_cast<size_t>(pick(static_cast<int32_t>(model.Fields.size()) - 1));
        const std::string name = "R" + std::to_string(step);
        for (auto& index : model.Indexes) {
          if (index.second == model.Fields[position].Name) index.second = name;
        }
        set.Fields[position].FieldName = name;
        model.Fields[position].Name = name;
        change = "rename to " + name;
        break;
      }
      case 4:
      case 5: {
        std::vector<size_t> keyable;
        for (size_t i = 1; i < model.Fields.size(); ++i) {
          if (model.Fields[i].DataType != dtBlob) keyable.push_back(i);
        }
        const size_t position = keyable[pick(static_cast<int32_t>(keyable.size()))];
        if (model.Indexes.empty() || pick(2) == 0) {
          const std::string name = "Ix" + std::to_string(step);
          set.AddIndex(name, {static_cast<uint16_t>(position + 1)}, false);
          model.Indexes[name] = model.Fields[position].Name;
          change = "index " + name;
        } else {
          const uint8_t slot = static_cast<uint8_t>(1 + pick(set.IndexCount));
          set.Indexes[slot].KeyFields[0] = static_cast<uint16_t>(position + 1);
          model.Indexes[set.Indexes[slot].IndexName] = model.Fields[position].Name;
          change = "move " + set.Indexes[slot].IndexName;
        }
        break;
      }
      default: {
        if (set.IndexCount == 0) continue;
        const uint8_t slot = static_cast<uint8_t>(1 + pick(set.IndexCount));
        model.Indexes.erase(set.Indexes[slot].IndexName);
        for (uint8_t next = slot; next < set.IndexCount; ++next) {
          set.Indexes[next] = set.Indexes[next + 1];
        }
        set.Indexes[set.IndexCount--] = TIndexDefinition{};
        change = "drop index";
        break;
      }
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + change);
    Alter(set, {.SuppressBackups = true});
    ASSERT_EQ(ReadTable(), model.Rows);
    EXPECT_EQ(LastRecordID(), 2000);
    for (const auto& index : model.Indexes) {
      EXPECT_EQ(ReadOrder(index.first), model.Order(index.second)) << index.first;
    }
    EXPECT_EQ(ReadOrder(""), model.Order("Id"));
  }
}

// A child killed at counted moments of a change leaves the old table or the new one: once
// what the kill cut short is finished, the records are all there and the index ByName is
// whole in its old form or its new one (descending).
class AlterTableKillTest : public AlterTableTest {
 protected:
  void KillAtMoments(const std::function<void(TDefinitionSet&)>& Change) {
    std::vector<TRow> rows;
    for (int32_t i = 1; i <= 300; ++i) {
      rows.push_back(StaffRow(i, "n" + std::to_string(i % 40), std::to_string(i), "1",
                              "words of record " + std::to_string(i)));
    }
    for (const int32_t moment : {1, 2, 5, 9, 11}) {
      SCOPED_TRACE("killed at report " + std::to_string(moment));
      MakeStaff(rows);
      const std::map<int32_t, TRow> before = ReadTable();
      const std::vector<int32_t> oldOrder = ReadOrder("ByName");
      std::vector<int32_t> newOrder = oldOrder;
      std::stable_sort(newOrder.begin(), newOrder.end(),
                       [&](int32_t A, int32_t B) { return *before.at(A)[1] > *before.at(B)[1]; });
      const int result = RunInChildProcess([&] {
        UseOwnSessionInChild();
        TDefinitionSet set = CurrentSet();
        Change(set);
        int32_t left = moment;
        Alter(set, {.KillAt = &left});
        return 0;
      });
      SCOPED_TRACE(result == 0 ? "the change finished" : "the change was killed");
      FinishTableFileSwap(*Directory(), STAFF_TABLE);
      EXPECT_EQ(ReadTable(), before);
      const std::vector<int32_t> order = ReadOrder("ByName");
      EXPECT_TRUE(order == oldOrder || order == newOrder);
      EXPECT_FALSE(PlainFileExists(PendingIndexCopyName(*Directory(), STAFF_TABLE)));
      TableCursor(STAFF_TABLE).DeleteTable();
      RemoveBackups();
      // A killed child's folder of temporary files is there too.
      for (const auto& entry : std::filesystem::directory_iterator(FPrivate)) {
        std::filesystem::remove_all(entry.path());
      }
    }
  }
};

TEST_F(AlterTableKillTest, AKilledRestructureLeavesTheOldTableOrTheNew) {
  KillAtMoments([](TDefinitionSet& S) {
    S.Fields[2].Length = 30;
    S.Indexes[1].KeyDescendingFields[0] = true;
  });
}

TEST_F(AlterTableKillTest, AKilledIndexRebuildLeavesTheOldIndexOrTheNew) {
  KillAtMoments([](TDefinitionSet& S) { S.Indexes[1].KeyDescendingFields[0] = true; });
}

}  // namespace
}  // namespace zeltim::test
