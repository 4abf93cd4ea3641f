// Four processes changing one table at the same time, each with its own records, under both
// lock protocols and partly in transactions: afterwards every process's surviving records
// are exactly what it logged, the record count is their sum, every index holds one right
// key per live record and checks out, and the free list holds exactly the other slots.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/cursor/core/record_changes_fixture.h"
#include "tests/support/child_process.h"

namespace zeltim::test {
namespace {

constexpr int32_t PROCESSES = 4;
constexpr int32_t CHANGES = 2000;

std::string Line(const TStockRow& Row) {
  std::ostringstream out;
  out << Row.Id << " " << Row.Code << " " << Row.Grp << " " << Row.Tag << " " << Row.Note;
  return out.str();
}

// One process's work: random appends, modifies and deletes of its own records, every
// fourth hundred of them in transactions of ten; the surviving records go to its log.
int RunChanges(const std::string& Folder, int32_t Process) {
  ForgetInheritedFiles();
  // The engine's own patience with the table locks: the fixture's is made for quick refusals.
  TDataEngine& engine = *GetDataEngine();
  engine.SetReadLockRetries(32768);
  engine.SetWriteLockRetries(32768);
  engine.SetTransLockRetries(32768);
  engine.SetReadLockWaitTime(3);
  engine.SetWriteLockWaitTime(3);
  engine.SetTransLockWaitTime(3);
  TDataSession* session = nullptr;
  GetDataEngine()->StartDataSession(session);
  session->SetLockRetries(255);
  session->SetLockWait(20);
  session->SetLockProtocol(static_cast<uint8_t>(Process % 2));
  TDataDirectory* directory = session->OpenDataDirectory("Main", Folder, false, false, true);
  auto* cursor = new TDataCursor(directory);
  cursor->SetTableName(SAMPLE_TABLE);
  cursor->OpenCursor(false);

  std::mt19937 random(static_cast<uint32_t>(Process) * 104729u + 7u);
  std::map<int32_t, std::pair<int32_t, TStockRow>> live;  // id -> (record number, row)
  int32_t nextId = Process * 100000;
  auto rowFor = [&](int32_t Id) {
    TStockRow row;
    row.Id = Id;
    row.Code = "p" + std::to_string(Process) + "_" + std::to_string(random() % 1000000);
    row.Grp = static_cast<int32_t>(random() % 10);
    row.Tag = Id * 10 + static_cast<int32_t>(random() % 10);
    row.Note = std::string(random() % 700, static_cast<char>('a' + random() % 26));
    return row;
  };
  for (int32_t step = 0; step < CHANGES; ++step) {
    const bool inTransaction = (step / 100) % 4 == 3;
    if (inTransaction && step % 10 == 0) directory->StartTransaction(false, nullptr);
    const uint32_t choice = static_cast<uint32_t>(random() % 10);
    if (live.empty() || choice < 4) {
      TStockRow row = rowFor(++nextId);
      // Codes are unique within the process only by chance: a repeat is refused.
      bool taken = false;
      for (const auto& [id, entry] : live) taken = taken || entry.second.Code == row.Code;
      if (!taken) {
        const int32_t number = RecordChangesTest::Append(*cursor, row);
        live[row.Id] = {number, row};
      }
    } else {
      auto it = live.begin();
      std::advance(it, random() % live.size());
      if (choice < 7) {
        TStockRow row = rowFor(it->first);
        row.Code = it->second.second.Code;
        RecordChangesTest::Modify(*cursor, it->second.first, row);
        it->second.second = row;
      } else {
        RecordChangesTest::Delete(*cursor, it->second.first);
        live.erase(it);
      }
    }
    if (inTransaction && step % 10 == 9) directory->CommitTransaction(false, true, false);
  }
  std::ofstream log(Folder + "/log" + std::to_string(Process) + ".txt");
  for (const auto& [id, entry] : live) log << Line(entry.second) << "\n";
  return 0;
}

class RecordChangesProcessTest : public RecordChangesTest {};

TEST_F(RecordChangesProcessTest, FourProcessesKeepTheTableWhole) {
  CreateStock(Directory());
  const std::string folder = FDir.Path();
  {
    std::vector<std::unique_ptr<TChildProcess>> children;
    for (int32_t process = 0; process < PROCESSES; ++process) {
      children.push_back(std::make_unique<TChildProcess>([folder, process] {
        try {
          return RunChanges(folder, process);
        } catch (const std::exception& E) {
          std::ofstream(folder + "/error" + std::to_string(process) + ".txt") << E.what();
          return 1;
        }
      }));
    }
    for (int32_t process = 0; process < PROCESSES; ++process) {
      std::ifstream error(folder + "/error" + std::to_string(process) + ".txt");
      std::string message((std::istreambuf_iterator<char>(error)), {});
      EXPECT_EQ(children[size_t(process)]->Result(), 0) << message;
    }
  }

  std::vector<std::string> logged;
  for (int32_t process = 0; process < PROCESSES; ++process) {
    std::ifstream log(folder + "/log" + std::to_string(process) + ".txt");
    for (std::string line; std::getline(log, line);) logged.push_back(line);
  }
  TDataCursor& cursor = OpenCursor();
  const std::string dump = Dump(cursor);
  EXPECT_EQ(dump.find("DIFFER"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("BROKEN"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("INCOMPLETE"), std::string::npos) << dump;
  EXPECT_EQ(cursor.TotalRecordCount(), int32_t(logged.size()));

  std::vector<std::string> stored;
  for (int32_t number = 1; number <= cursor.PhysicalRecordsUsed(); ++number) {
    TRecord* record = nullptr;
    ASSERT_TRUE(cursor.FetchRecordBuffer(number, false, 0, false, record));
    std::vector<uint8_t> buffer(record->Buffer(), record->Buffer() + record->Size());
    cursor.ReleaseRecordBuffer(record);
    if (buffer[0] == RECORD_FREE) continue;
    TStockRow row;
    row.Id = IntField(cursor, buffer.data(), 1);
    char code[STOCK_CODE_LENGTH + 2] = {};
    bool blank = true;
    cursor.GetField(2, buffer.data(), code, blank);
    row.Code = code;
    row.Grp = IntField(cursor, buffer.data(), 3);
    row.Tag = IntField(cursor, buffer.data(), 4);
    row.Note = NoteOf(cursor, buffer.data());
    stored.push_back(Line(row));
  }
  std::sort(logged.begin(), logged.end());
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, logged);
}

}  // namespace
}  // namespace zeltim::test
