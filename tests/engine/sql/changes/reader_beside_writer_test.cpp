// A reader in one process while a writer in another rewrites rows' memos, growing, shrinking
// and keeping their size: every row the reader gets carries its fields and its memo from one
// version, whether it reads each memo right after its record or holds the records of a pass
// and reads their memos later, with and without a refresh before each pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/engine/sql/changes/changes_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

// The test programs compile their files in batches: a namespace of its own keeps these names
// apart from those of the files beside it.
namespace zeltim::test::reader_beside_writer {
namespace {

constexpr int32_t ROWS = 16;
constexpr int64_t ROWS_TO_READ = 100000;
constexpr uint16_t FIELD_VERSION = 2;
constexpr uint16_t FIELD_MEMO = 3;

// The memo of row Key at Version: it names both, and its length goes round growing, staying
// and shrinking across one to six BLOB blocks.
std::string VersionMemo(int32_t Key, int32_t Version) {
  static constexpr int32_t LENGTHS[] = {200, 1500, 1500, 600, 2600, 2600, 100, 900};
  const std::string name = "k" + std::to_string(Key) + "v" + std::to_string(Version) + " ";
  const auto length = static_cast<size_t>(LENGTHS[Version % 8]);
  std::string memo;
  while (memo.size() < length) memo += name;
  memo.resize(length);
  return memo;
}

std::string UpdateRow(int32_t Key, int32_t Version) {
  return "UPDATE t SET v = " + std::to_string(Version) + ", m = '" + VersionMemo(Key, Version) +
         "' WHERE k = " + std::to_string(Key);
}

bool IsLockContention(uint16_t Code) { return Code >= 10221 && Code <= 10260; }

// Rewrites every row in turn, each time at a new version, until StopPath exists.
int RewriteRows(const std::string& Folder, const std::string& StopPath) {
  ForgetInheritedFiles();
  TFolderSession session(Folder);
  for (int32_t version = 2;; ++version) {
    for (int32_t k = 1; k <= ROWS; ++k) {
      if (std::filesystem::exists(StopPath)) return version;
      try {
        session.Change(UpdateRow(k, version));
      } catch (const EZELTIMEngineError& E) {
        // The reader held the table a moment too long: the row waits for the next round.
        if (!IsLockContention(E.ErrorCode())) throw;
      }
    }
  }
}

// How a reader reads a pass.
struct TReadWay {
  bool Refresh;       // refreshes the cursor before the pass
  bool RecordsFirst;  // holds every record of the pass before it reads their memos
};

struct TReadCounts {
  int64_t Rows = 0;
  int64_t Mixed = 0;   // rows whose memo is of another version than their fields
  int64_t Errors = 0;  // memos the engine refused to read
  std::string First;   // the first row of mixed versions
};

// The memo of Record, read through Record itself, then the version its fields hold: the
// buffer is the record the value was read for.
void ReadRow(TDataCursor& Cursor, std::vector<uint8_t>& Record, TReadCounts& Counts) {
  TBlobValues blobs(Cursor);
  int32_t size = 0, read = 0;
  std::string memo;
  try {
    blobs.OpenBlob(FIELD_MEMO, Record.data(), BLOB_OPEN_READ, false, false, size);
    memo.resize(static_cast<size_t>(std::max(size, 0)));
    if (size > 0) blobs.GetBlob(FIELD_MEMO, Record.data(), 0, memo.data(), size, read, false);
    blobs.FreeBlob(FIELD_MEMO, Record.data(), false, false);
  } catch (const EZELTIMEngineError&) {
    ++Counts.Errors;
    return;
  }
  memo.resize(static_cast<size_t>(std::max(read, 0)));
  const auto integer = [&](uint16_t Field) {
    uint8_t value[16] = {};
    bool blank = true;
    Cursor.GetField(Field, Record.data(), value, blank);
    return GetNativeValue<int32_t>(value);
  };
  const int32_t key = integer(1), version = integer(FIELD_VERSION);
  ++Counts.Rows;
  if (memo != VersionMemo(key, version)) {
    if (++Counts.Mixed == 1) {
      Counts.First = "row " + std::to_string(key) + " at version " + std::to_string(version) +
                     " has the memo " + memo.substr(0, memo.find(' '));
    }
  }
}

// Reads passes over the table until ROWS_TO_READ rows were read, each pass in one of four
// ways in turn: with or without a refresh of the cursor first, each memo read right after its
// record or the pass's records held and their memos read afterwards.
TReadCounts ReadBesideWriter(const std::string& Folder) {
  TReadCounts counts;
  TFolderSession session(Folder);
  TDataCursor cursor(&session.Directory());
  cursor.SetTableName("t");
  cursor.OpenCursor(false);
  std::vector<std::vector<uint8_t>> records;
  for (int64_t pass = 0; counts.Rows < ROWS_TO_READ && counts.Errors < ROWS_TO_READ; ++pass) {
    const bool refresh = pass % 2 == 1, recordsFirst = pass % 4 >= 2;
    records.clear();
    try {
      if (refresh) cursor.Refresh();
      cursor.SetToBegin();
      std::vector<uint8_t> record(cursor.RecordSize());
      while (cursor.GetNextRecord(record.data()) == 0) {
        if (recordsFirst) {
          records.push_back(record);
        } else {
          ReadRow(cursor, record, counts);
        }
      }
    } catch (const EZELTIMEngineError& E) {
      if (!IsLockContention(E.ErrorCode())) throw;
      ++counts.Errors;
    }
    for (std::vector<uint8_t>& held : records) ReadRow(cursor, held, counts);
  }
  cursor.CloseCursor(false);
  return counts;
}

TEST(ReaderBesideWriterTest, EveryRowReadHasItsMemoOfTheSameVersion) {
  TTempDir folder, signals;
  {
    TFolderSession session(folder.Path());
    session.Change(
        "CREATE TABLE t (k INTEGER, v INTEGER, m MEMO, PRIMARY KEY (k) "
        "INDEX PAGE SIZE 1024 BLOB BLOCK SIZE 512)");
    for (int32_t k = 1; k <= ROWS; ++k) {
      session.Change("INSERT INTO t VALUES (" + std::to_string(k) + ", 1, '" + VersionMemo(k, 1) +
                     "')");
    }
  }
  const std::string stop = signals.File("stop");
  TChildProcess writer([&] { return RewriteRows(folder.Path(), stop); });
  const TReadCounts counts = ReadBesideWriter(folder.Path());
  std::ofstream(stop).put('\n');
  // The versions the writer reached: it rewrote rows all through the reading.
  EXPECT_GT(writer.Result(), 3);
  EXPECT_GE(counts.Rows, ROWS_TO_READ) << counts.Errors << " memos could not be read";
  EXPECT_EQ(counts.Mixed, 0) << "in " << counts.Rows << " rows read; the first: " << counts.First;
}

}  // namespace
}  // namespace zeltim::test::reader_beside_writer
