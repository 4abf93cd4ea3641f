// Navigation while another process changes the table: a scan in index and in physical
// order, with strict change detection on and off, while the other process deletes and
// inserts records ahead of and behind it (splitting and merging index pages); and the read
// lock given back after a failed move to another cursor's record, and kept through the inner
// steps of an operation under strict change detection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/cursor/core/navigation_fixture.h"

namespace zeltim::test {
namespace {

constexpr int32_t INITIAL_ROWS = 3000;
constexpr int32_t STEPS = 50;
// Ids of the first rows are multiples of 4; the other process inserts others.
constexpr int32_t ID_SPACING = 4;

// One change of the other process: a deleted id (Insert false) or a new one.
struct TChange {
  bool Insert = false;
  int32_t Id = 0;
};

// The other process's changes of one step, decided from the ids it holds and the id the
// scan is on; both processes work it out alike. Every fifth step deletes the scan's current
// record alone; the others delete a run of ids and insert a cluster of new ones, around a
// place ahead of or behind the scan.
std::vector<TChange> PlanStep(int32_t Step, int32_t CurrentId, const std::set<int32_t>& Ids) {
  std::vector<TChange> changes;
  if (Ids.empty()) return changes;
  if (Step % 5 == 2) {
    if (Ids.contains(CurrentId)) changes.push_back({false, CurrentId});
    return changes;
  }
  std::mt19937 random(uint32_t(Step) * 7919u);
  const bool ahead = Step % 2 == 0;
  const int32_t span = int32_t(random() % 400) + 20;
  const int32_t anchor = ahead ? CurrentId + span : CurrentId - span;
  // A run of deletions (merging leaves) from the anchor on.
  auto from = Ids.lower_bound(anchor);
  for (int32_t i = 0; i < 30 && from != Ids.end(); ++i, ++from) {
    if (*from != CurrentId) changes.push_back({false, *from});
  }
  // A cluster of insertions just below the anchor (splitting leaves).
  for (int32_t i = 0; i < 40; ++i) {
    const int32_t id = anchor - 1 - i * ID_SPACING / 2;
    if (id > 0 && id % ID_SPACING != 0 && !Ids.contains(id)) changes.push_back({true, id});
  }
  return changes;
}

class CursorNavigationProcessTest : public NavigationTest {
 protected:
  std::string Fifo(const char* Name) const { return FDir.File(Name); }
};

struct TScanCase {
  uint8_t IndexPos;
  bool Strict;
};

class CursorScanWhileChanging : public CursorNavigationProcessTest,
                                public testing::WithParamInterface<TScanCase> {};

TEST_P(CursorScanWhileChanging, DeliversEveryUntouchedRecordOnceAndInOrder) {
  const TScanCase scan = GetParam();
  CreatePeople(Directory());
  std::set<int32_t> ids;
  std::map<int32_t, int32_t> initialNumbers;
  {
    TDataCursor& writer = OpenPeople();
    TPeopleWriter write(writer);
    for (int32_t i = 1; i <= INITIAL_ROWS; ++i) {
      const TRow row = write.Insert(i * ID_SPACING, NameOf(i * ID_SPACING));
      ids.insert(row.Id);
      initialNumbers[row.Id] = row.Number;
    }
  }
  const std::set<int32_t> initialIds = ids;
  ASSERT_EQ(mkfifo(Fifo("commands").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Fifo("answers").c_str(), 0600), 0);

  const std::string folder = FDir.Path();
  const std::string commandsPath = Fifo("commands");
  const std::string answersPath = Fifo("answers");
  TChildProcess child([&]() -> int {
    ForgetInheritedFiles();
    const int commands = open(commandsPath.c_str(), O_RDONLY);
    const int answers = open(answersPath.c_str(), O_WRONLY);
    TDataSession* session = nullptr;
    GetDataEngine()->StartDataSession(session);
    TDataDirectory* directory = session->OpenDataDirectory("Main", folder, false, false, true);
    auto* cursor = new TDataCursor(directory);
    cursor->SetTableName(PEOPLE_TABLE);
    cursor->OpenCursor(false);
    std::set<int32_t> held = ids;
    std::map<int32_t, int32_t> numbers = initialNumbers;
    int32_t message[2];
    while (read(commands, message, sizeof message) == sizeof message && message[0] >= 0) {
      {
        TPeopleWriter write(*cursor);
        for (const TChange& change : PlanStep(message[0], message[1], held)) {
          if (change.Insert) {
            numbers[change.Id] = write.Insert(change.Id, NameOf(change.Id)).Number;
            held.insert(change.Id);
          } else {
            write.Delete(numbers[change.Id]);
            held.erase(change.Id);
          }
        }
      }
      const int32_t done = 1;
      if (write(answers, &done, sizeof done) != sizeof done) return 2;
    }
    return 0;
  });
  const int commands = open(commandsPath.c_str(), O_WRONLY);
  const int answers = open(answersPath.c_str(), O_RDONLY);
  ASSERT_GE(commands, 0);
  ASSERT_GE(answers, 0);

  Directory()->DataSession()->SetStrictChangeDetection(scan.Strict);
  TDataCursor& cursor = OpenPeople(scan.IndexPos);
  std::set<int32_t> touched;
  std::vector<int32_t> delivered;
  std::vector<uint8_t> buffer(cursor.RecordSize());
  int32_t step = 0;
  bool expectNext = false;
  int32_t vanished = 0;
  while (true) {
    const int32_t result = cursor.GetNextRecord(buffer.data());
    if (result == ZELTIM_EOF) break;
    ASSERT_EQ(result, 0);
    const int32_t id = IdIn(cursor, buffer.data());
    // Never a deleted record's bytes: a live record whose name belongs to its id.
    ASSERT_NE(TDataCursor::GetRecordStatus(buffer.data()), RECORD_FREE);
    ASSERT_EQ(NameIn(cursor, buffer.data()), NameOf(id)) << id;
    if (expectNext && scan.IndexPos == BY_ID_DESCENDING) {
      // The record after the vanished one. Under strict change detection the cursor sees
      // the table as it is now; without, as its cache last saw it, until a read misses.
      EXPECT_LT(id, vanished);
      if (scan.Strict) {
        auto after = std::make_reverse_iterator(ids.lower_bound(vanished));
        ASSERT_NE(after, ids.rend());
        EXPECT_EQ(id, *after);
      }
    }
    expectNext = false;
    delivered.push_back(id);
    if (delivered.size() % 60 == 0 && step < STEPS) {
      const std::vector<TChange> changes = PlanStep(step, id, ids);
      int32_t message[2] = {step, id};
      ASSERT_EQ(write(commands, message, sizeof message), ssize_t(sizeof message));
      int32_t done = 0;
      ASSERT_EQ(read(answers, &done, sizeof done), ssize_t(sizeof done));
      for (const TChange& change : changes) {
        touched.insert(change.Id);
        if (change.Insert) {
          ids.insert(change.Id);
        } else {
          ids.erase(change.Id);
        }
      }
      if (step % 5 == 2) {
        expectNext = true;
        vanished = id;
      }
      ++step;
    }
  }
  int32_t stop[2] = {-1, 0};
  ASSERT_EQ(write(commands, stop, sizeof stop), ssize_t(sizeof stop));
  EXPECT_EQ(child.Result(), 0);
  close(commands);
  close(answers);
  EXPECT_GE(step, STEPS / 2);

  // Each record once; the untouched ones all, in the cursor's order.
  EXPECT_EQ(std::set<int32_t>(delivered.begin(), delivered.end()).size(), delivered.size());
  std::vector<int32_t> untouched;
  for (int32_t id : delivered) {
    if (!touched.contains(id)) untouched.push_back(id);
  }
  std::vector<int32_t> expected;
  for (int32_t id : initialIds) {
    if (!touched.contains(id)) expected.push_back(id);
  }
  if (scan.IndexPos == BY_ID_DESCENDING) {
    std::reverse(expected.begin(), expected.end());
  } else {
    std::sort(expected.begin(), expected.end(),
              [&](int32_t A, int32_t B) { return initialNumbers[A] < initialNumbers[B]; });
  }
  EXPECT_EQ(untouched, expected);
}

INSTANTIATE_TEST_SUITE_P(Orders, CursorScanWhileChanging,
                         testing::Values(TScanCase{BY_ID_DESCENDING, false},
                                         TScanCase{BY_ID_DESCENDING, true},
                                         TScanCase{PHYSICAL_INDEX_POS, false},
                                         TScanCase{PHYSICAL_INDEX_POS, true}));

// A failed move to another cursor's record gives the read lock back: another process can
// write right after it.
TEST_F(CursorNavigationProcessTest, TheReadLockIsGivenBackAfterRecordNotFound) {
  CreatePeople(Directory());
  Directory()->DataSession()->SetStrictChangeDetection(true);
  TDataCursor& writer = OpenPeople();
  {
    TPeopleWriter write(writer);
    for (int32_t i = 1; i <= 5; ++i) write.Insert(i, NameOf(i));
  }
  TDataCursor& cursor = OpenPeople(BY_ID_DESCENDING);
  TDataCursor& other = OpenPeople(BY_ID_DESCENDING);
  std::vector<uint8_t> buffer(other.RecordSize());
  ASSERT_EQ(other.GetNextRecord(buffer.data()), 0);
  {
    TPeopleWriter write(writer);
    write.Delete(5);
  }
  EXPECT_EQ(ErrorCodeOf([&] { cursor.SetToDataCursor(other); }), ZELTIM_RECNOTFOUND);

  const std::string folder = FDir.Path();
  EXPECT_EQ(RunInChildProcess([&] {
              ForgetInheritedFiles();
              TDataSession* session = nullptr;
              GetDataEngine()->StartDataSession(session);
              session->SetLockRetries(0);
              auto* table =
                  new TDataTable(session->OpenDataDirectory("Main", folder, false, false, true));
              table->SetTableName(PEOPLE_TABLE);
              table->OpenTable(false, true);
              table->WriteLockTable();
              table->WriteUnlockTable();
              return 1;
            }),
            1);
}

// Whether another process can take the table's write lock now: it tries once, without waiting.
bool AnotherProcessCanWrite(const std::string& Folder) {
  return RunInChildProcess([&] {
           ForgetInheritedFiles();
           GetDataEngine()->SetWriteLockRetries(0);
           TDataSession* session = nullptr;
           GetDataEngine()->StartDataSession(session);
           auto* table =
               new TDataTable(session->OpenDataDirectory("Main", Folder, false, false, true));
           table->SetTableName(PEOPLE_TABLE);
           table->OpenTable(false, true);
           if (ErrorCodeOf([&] { table->WriteLockTable(); }) != 0) return 0;
           table->WriteUnlockTable();
           return 1;
         }) == 1;
}

// A callback filter that keeps the first record alone (few enough for the cursor to build
// filter keys, a step with a read lock of its own) and, while armed, asks at that record of each
// evaluation whether another process could write then.
struct TWriterProbe {
  std::string Folder;
  bool Armed = false;
  int32_t Probes = 0;
  int32_t WriterGotIn = 0;

  static bool Test(void* ClientData, TDataCursor*, uint16_t, const uint8_t*, int32_t RecordNum) {
    auto& probe = *static_cast<TWriterProbe*>(ClientData);
    if (probe.Armed && RecordNum == 1) {
      ++probe.Probes;
      if (AnotherProcessCanWrite(probe.Folder)) ++probe.WriterGotIn;
    }
    return RecordNum == 1;
  }
};

struct TStrictOperation {
  const char* Name;
  // Runs the operation; its filter evaluations run after a step that gives back a lock of
  // its own (a range cleared, filter keys built).
  void (*Run)(TDataCursor& Cursor, int32_t SecondFilter);
};

class StrictOperationKeepsItsReadLock : public CursorNavigationProcessTest,
                                        public testing::WithParamInterface<TStrictOperation> {};

// Under strict change detection the reads of an operation rely on the read lock its change
// check took: no step inside it may let a writer of another process in before it ends.
TEST_P(StrictOperationKeepsItsReadLock, ThroughEveryInnerStep) {
  CreatePeople(Directory());
  {
    TDataCursor& writer = OpenPeople();
    TPeopleWriter write(writer);
    for (int32_t i = 1; i <= 200; ++i) write.Insert(i, NameOf(i));
  }
  Directory()->DataSession()->SetStrictChangeDetection(true);
  TDataCursor& cursor = OpenPeople(BY_ID_DESCENDING);
  TWriterProbe first{FDir.Path()};
  TWriterProbe second{FDir.Path()};
  int32_t firstHandle = 0;
  int32_t secondHandle = 0;
  cursor.AddFilter(&first, nullptr, nullptr, false, &TWriterProbe::Test, false, true, false, false,
                   firstHandle);
  cursor.AddFilter(&second, nullptr, nullptr, false, &TWriterProbe::Test, false, true, false, false,
                   secondHandle);
  cursor.ActivateFilter(firstHandle);

  first.Armed = second.Armed = true;
  GetParam().Run(cursor, secondHandle);
  first.Armed = second.Armed = false;
  EXPECT_GT(first.Probes + second.Probes, 0);
  EXPECT_EQ(first.WriterGotIn + second.WriterGotIn, 0);
  // Once the operation ends, the lock is given back.
  EXPECT_TRUE(AnotherProcessCanWrite(FDir.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, StrictOperationKeepsItsReadLock,
    testing::Values(
        TStrictOperation{"SetIndexPos",
                         [](TDataCursor& Cursor, int32_t) { Cursor.SetIndexPos(BY_NAME); }},
        TStrictOperation{"ActivateFilter", [](TDataCursor& Cursor,
                                              int32_t Second) { Cursor.ActivateFilter(Second); }},
        TStrictOperation{"SetToBegin", [](TDataCursor& Cursor, int32_t) { Cursor.SetToBegin(); }}),
    [](const testing::TestParamInfo<TStrictOperation>& Info) {
      return std::string(Info.param.Name);
    });

}  // namespace
}  // namespace zeltim::test
