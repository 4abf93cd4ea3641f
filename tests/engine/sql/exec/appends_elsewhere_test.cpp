// Rows another process appends while a cursor with strict change detection stays open: a new
// statement of the same session and the cursor's next move both see every one of them, round
// after round, whether the statement or the cursor first reads the changed table. One other
// process appends in every round, with the session it opened at its first.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/sql/select/select_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"

namespace zeltim::test {
namespace {

constexpr int32_t ROUNDS = 100;

class AppendsElsewhereTest : public SelectExecutionTest {
 protected:
  // Another process that appends rows First..Last for each request, each by an INSERT of its
  // own, and answers 0 when every one went in.
  std::unique_ptr<TChildServer> Appender() {
    const std::string folder = FDir.Path();
    TDataDirectory* directory = nullptr;
    return std::make_unique<TChildServer>([folder, directory](const std::string& Range) mutable {
      int32_t First = 0, Last = -1;
      std::istringstream(Range) >> First >> Last;
      if (directory == nullptr) {
        ForgetInheritedFiles();
        TDataSession* session = nullptr;
        GetDataEngine()->StartDataSession(session);
        directory = session->OpenDataDirectory("Main", folder, false, false, true);
      }
      for (int32_t k = First; k <= Last; ++k) {
        std::unique_ptr<TQueryStatement> insert(new TQueryStatement(directory));
        insert->PrepareStatement(
            "INSERT INTO t VALUES (" + std::to_string(k) + ", 'row " + std::to_string(k) + "')", 1,
            1);
        TDataCursor* result = nullptr;
        std::string plan;
        insert->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
        if (insert->RowsAffected() != 1) return 1;
      }
      return 0;
    });
  }

  // The keys the cursor moves onto forward from where it stands, up to the end.
  static std::vector<int32_t> KeysAhead(TDataCursor& Cursor) {
    std::vector<int32_t> keys;
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    while (Cursor.GetNextRecord(buffer.data()) == 0) keys.push_back(KeyOf(Cursor, buffer.data()));
    return keys;
  }

  static int32_t KeyOf(TDataCursor& Cursor, const uint8_t* Buffer) {
    int32_t key = 0;
    bool blank = true;
    Cursor.GetField(1, Buffer, &key, blank);
    return blank ? -1 : key;
  }
};

TEST_F(AppendsElsewhereTest, StatementAndNextMoveSeeEveryAppendedRow) {
  Run("CREATE TABLE t (k INTEGER, s VARCHAR(20), PRIMARY KEY (k))", false);
  Run("INSERT INTO t VALUES (1, 'row 1')", false);
  FDirectory->DataSession()->SetStrictChangeDetection(true);
  const std::unique_ptr<TChildServer> appender = Appender();
  // One cursor in key order and one in physical order, each standing on the last row, where a
  // reader that waits for new rows stands. The directory owns them, also in the other
  // process's copy, which frees them there.
  std::vector<TDataCursor*> cursors;
  std::vector<uint8_t> buffer;
  for (const uint8_t order : {uint8_t{0}, PHYSICAL_INDEX_POS}) {
    cursors.push_back(new TDataCursor(FDirectory));
    TDataCursor& cursor = *cursors.back();
    cursor.SetTableName("t");
    cursor.OpenCursor(false);
    cursor.SetIndexPos(order);
    cursor.SetToBegin();
    ASSERT_EQ(KeysAhead(cursor), std::vector<int32_t>{1});
    buffer.resize(cursor.RecordSize());
    ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), 0);
  }
  int32_t last = 1;
  for (int32_t round = 1; round <= ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int32_t count = 1 + round % 4;
    ASSERT_EQ(appender->Ask(std::to_string(last + 1) + " " + std::to_string(last + count)), 0);
    std::vector<int32_t> added;
    for (int32_t k = last + 1; k <= last + count; ++k) added.push_back(k);
    const std::string total = std::to_string(last + count);
    const std::vector<std::string> counted = {total + "|" + total};
    // Every other round the statement reads the changed table first, else the cursors.
    if (round % 2 == 0) {
      EXPECT_EQ(Select("SELECT COUNT(*), MAX(k) FROM t"), counted);
    }
    for (TDataCursor* cursor : cursors) {
      EXPECT_EQ(KeysAhead(*cursor), added) << (cursor == cursors[0] ? "key" : "physical");
      ASSERT_EQ(cursor->GetPriorRecord(buffer.data()), 0);
      ASSERT_EQ(KeyOf(*cursor, buffer.data()), last + count);
    }
    if (round % 2 == 1) {
      EXPECT_EQ(Select("SELECT COUNT(*), MAX(k) FROM t"), counted);
    }
    last += count;
  }
}

}  // namespace
}  // namespace zeltim::test
