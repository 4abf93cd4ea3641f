// A cursor holding a record it read before another cursor, or another process, wrote the
// record's memo anew or deleted the record: opening the memo through the held record reads
// the value as the row now stores it, or fails with 8708 once the row is gone, and never
// reads the old value from the freed chain the held record still names.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/errors/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/cursor/core/record_changes_fixture.h"
#include "tests/engine/storage/locks/lock_test_fixture.h"
#include "tests/support/child_process.h"

namespace zeltim::test {
namespace {

// Letters that compress little, so that a value of many bytes takes many blocks.
std::string Letters(size_t Length, uint32_t Seed) {
  std::string text(Length, ' ');
  for (char& c : text) {
    Seed = Seed * 1103515245u + 12345u;
    c = static_cast<char>('a' + (Seed >> 16) % 26);
  }
  return text;
}

constexpr int32_t DELETED = -1;

// A row's memo Before bytes long, then written again After bytes long (0: emptied, which
// leaves the field NULL), or the row deleted (DELETED).
struct TStaleCase {
  const char* Name;
  int32_t Before;
  int32_t After;
};

const TStaleCase STALE_CASES[] = {
    {"grows", 300, 3000},    {"shrinks", 3000, 40},         {"same size", 900, 900},
    {"set to NULL", 900, 0}, {"row deleted", 900, DELETED},
};

class StaleBlobReaderTest : public RecordChangesTest {
 protected:
  static TStockRow RowOf(int32_t Id, int32_t NoteLength, uint32_t Seed) {
    return {Id, "c" + std::to_string(Id), Id % 3, 1000 + Id,
            Letters(static_cast<size_t>(NoteLength), Seed)};
  }

  // The row as Case writes it anew: only its memo differs.
  static TStockRow Rewritten(int32_t Id, const TStaleCase& Case) {
    return RowOf(Id, Case.After, 7000u + static_cast<uint32_t>(Id));
  }

  // The change of Case to the row of Id at record Number, through Cursor.
  static void Change(TDataCursor& Cursor, int32_t Number, int32_t Id, const TStaleCase& Case) {
    if (Case.After == DELETED) {
      Delete(Cursor, Number);
    } else {
      Modify(Cursor, Number, Rewritten(Id, Case));
    }
  }

  // For each case: a row appended, read by a holder cursor, changed by Writer (given the
  // record's number, the row's Id and the case); then the memo opened through the record
  // the holder read gives the row's memo as now stored, or 8708.
  void HolderSeesEachChange(
      const std::function<void(int32_t, int32_t, const TStaleCase&)>& Writer) {
    TDataCursor& holder = OpenCursor();
    int32_t id = 0;
    for (const TStaleCase& staleCase : STALE_CASES) {
      SCOPED_TRACE(staleCase.Name);
      ++id;
      const TStockRow row = RowOf(id, staleCase.Before, static_cast<uint32_t>(id));
      const int32_t number = Append(holder, row);
      holder.SetCurrentRecord(number);
      std::vector<uint8_t> held(holder.RecordSize());
      ASSERT_EQ(holder.GetCurrentRecord(held.data(), false), 0);
      ASSERT_EQ(NoteOf(holder, held.data()), row.Note);

      Writer(number, id, staleCase);

      if (staleCase.After == DELETED) {
        EXPECT_EQ(ErrorCodeOf([&] { NoteOf(holder, held.data()); }), ZELTIM_KEYORRECDELETED);
      } else {
        EXPECT_EQ(NoteOf(holder, held.data()), Rewritten(id, staleCase).Note);
      }
    }
  }
};

TEST_F(StaleBlobReaderTest, AnotherCursorsChangeIsSeenThroughAnOlderRecord) {
  CreateStock(Directory());
  TDataCursor& writer = OpenCursor();
  HolderSeesEachChange([&](int32_t Number, int32_t Id, const TStaleCase& Case) {
    Change(writer, Number, Id, Case);
  });
}

TEST_F(StaleBlobReaderTest, AnotherProcesssChangeIsSeenThroughAnOlderRecord) {
  CreateStock(Directory());
  // Without it a cursor trusts its cache until it next locks the table, and reads another
  // process's change only then.
  Directory()->DataSession()->SetStrictChangeDetection(true);
  const std::string folder = FDir.Path();
  HolderSeesEachChange([&](int32_t Number, int32_t Id, const TStaleCase& Case) {
    TChildProcess child([&] {
      ForgetInheritedFiles();
      TDataSession* session = nullptr;
      GetDataEngine()->StartDataSession(session);
      TDataCursor cursor(session->OpenDataDirectory("Main", folder, false, false, true));
      cursor.SetTableName(SAMPLE_TABLE);
      cursor.OpenCursor(false);
      Change(cursor, Number, Id, Case);
      cursor.CloseCursor(false);
      return 0;
    });
    ASSERT_EQ(child.Result(), 0);
  });
}

}  // namespace
}  // namespace zeltim::test
