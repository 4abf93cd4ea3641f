// Set-up of the record change tests: a stock table (Id, a unique Code, a non-unique Grp, a
// unique Tag and a compressed memo Note) changed through the cursor's own operations, and
// a dump of everything a change may touch: the live records with their memos, every index
// walked in key order, the counters and the free-record list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/index_slot_access.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/btree/btree_index.h"
#include "engine/storage/index/index_keys.h"
#include "engine/storage/records/record_buffer.h"
#include "engine/storage/tables/data_directory.h"
#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/support/blob_value.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

inline constexpr uint8_t STOCK_BY_CODE = 1;
inline constexpr uint8_t STOCK_BY_GRP = 2;
inline constexpr uint8_t STOCK_BY_TAG = 3;
inline constexpr uint16_t STOCK_CODE_LENGTH = 10;
inline constexpr uint16_t STOCK_NOTE = 5;

struct TStockRow {
  int32_t Id = 0;
  std::string Code;
  int32_t Grp = 0;
  int32_t Tag = 0;
  std::string Note;
};

class RecordChangesTest : public CursorTest {
 public:
  static std::vector<TFieldDefinition> StockFields() {
    std::vector<TFieldDefinition> fields = {
        SampleField("Id", dtInteger), SampleField("Code", dtString, 0, STOCK_CODE_LENGTH),
        SampleField("Grp", dtInteger), SampleField("Tag", dtInteger),
        SampleField("Note", dtBlob, stMemo)};
    fields[4].Compression = 6;
    return LaidOut(std::move(fields));
  }

  // Makes the stock table (under the sample table's name) in Directory.
  static void CreateStock(TDataDirectory* Directory) {
    const std::vector<TFieldDefinition> fields = StockFields();
    TIndexDefinition byCode =
        OneFieldIndex("ByCode", 2, static_cast<uint16_t>(1 + fields[1].DataSize), true);
    TIndexDefinition byGrp = OneFieldIndex("ByGrp", 3, 1 + 4 + KEY_RECORD_ID_SIZE, false);
    TIndexDefinition byTag = OneFieldIndex("ByTag", 4, 1 + 4, true);
    TIndexDefinitionSlots indexes{};
    indexes[STOCK_BY_CODE] = &byCode;
    indexes[STOCK_BY_GRP] = &byGrp;
    indexes[STOCK_BY_TAG] = &byTag;
    TDataTable* table = Directory->CreateDataTable(SAMPLE_TABLE, 0, 1, 0, false, "", "Stock", 1024,
                                                   512, 0, fields, 3, indexes, false, false, false);
    Directory->CloseDataTable(table, false, false, false, false);
  }

  // A record buffer holding Row, its memo open in the cursor.
  static std::vector<uint8_t> MakeRecord(TDataCursor& Cursor, const TStockRow& Row) {
    std::vector<uint8_t> buffer(Cursor.RecordSize(), 0);
    Cursor.ClearRecord(buffer.data());
    FillRecord(Cursor, buffer, Row);
    return buffer;
  }

  // Puts Row's fields into Buffer (a record read from the table keeps its header).
  static void FillRecord(TDataCursor& Cursor, std::vector<uint8_t>& Buffer, const TStockRow& Row) {
    Cursor.PutField(1, Buffer.data(), &Row.Id, false, false);
    char code[STOCK_CODE_LENGTH + 1] = {};
    std::strncpy(code, Row.Code.c_str(), STOCK_CODE_LENGTH);
    Cursor.PutField(2, Buffer.data(), code, false, false);
    Cursor.PutField(3, Buffer.data(), &Row.Grp, false, false);
    Cursor.PutField(4, Buffer.data(), &Row.Tag, false, false);
    TBlobValues blobs(Cursor);
    int32_t size = 0;
    blobs.OpenBlob(STOCK_NOTE, Buffer.data(), BLOB_OPEN_READ_WRITE, false, false, size);
    blobs.TruncateBlob(STOCK_NOTE, Buffer.data(), 0, false);
    blobs.PutBlob(STOCK_NOTE, Buffer.data(), 0, Row.Note.data(),
                  static_cast<int32_t>(Row.Note.size()), false);
  }

  static int32_t Append(TDataCursor& Cursor, const TStockRow& Row, bool SkipKeyChecks = false) {
    std::vector<uint8_t> buffer = MakeRecord(Cursor, Row);
    Cursor.AppendRecord(buffer.data(), true, true, SkipKeyChecks, false, false);
    return TDataCursor::GetRecordNo(buffer.data());
  }

  static int32_t IntField(TDataCursor& Cursor, const uint8_t* Buffer, uint16_t Field) {
    int32_t value = 0;
    bool blank = true;
    Cursor.GetField(Field, Buffer, &value, blank);
    return value;
  }

  // The memo of a stored record, read from a copy of it.
  static std::string NoteOf(TDataCursor& Cursor, const uint8_t* Record) {
    return BlobValueOf(Cursor, STOCK_NOTE, Record);
  }

  // Puts Cursor on record Number and starts its edit; the record's buffer.
  static std::vector<uint8_t> EditRecord(TDataCursor& Cursor, int32_t Number) {
    Cursor.SetCurrentRecord(Number);
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    EXPECT_EQ(Cursor.GetCurrentRecord(buffer.data(), true), 0);
    return buffer;
  }

  static void Modify(TDataCursor& Cursor, int32_t Number, const TStockRow& Row) {
    std::vector<uint8_t> buffer = EditRecord(Cursor, Number);
    FillRecord(Cursor, buffer, Row);
    Cursor.ModifyRecord(buffer.data(), true, true, false);
  }

  static void Delete(TDataCursor& Cursor, int32_t Number) {
    Cursor.SetCurrentRecord(Number);
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    ASSERT_EQ(Cursor.GetCurrentRecord(buffer.data(), false), 0);
    Cursor.DeleteRecord(buffer.data(), true);
  }

  // Everything a change may touch, as text: each live record (number, status, fields,
  // memo), each index's keys with their record numbers in key order, whether every key
  // equals the key the record gives and every subtree checks out, the counters, the free
  // list and the file sizes in blocks. The cursor ends in physical order.
  static std::string Dump(TDataCursor& Cursor) {
    std::ostringstream out;
    TDataTable& table = *Cursor.DataTable();
    std::vector<int32_t> live;
    const int32_t used = Cursor.PhysicalRecordsUsed();
    std::vector<uint8_t> record(table.RecordSize());
    for (int32_t number = 1; number <= used; ++number) {
      TRecord* stored = nullptr;
      while (!Cursor.FetchRecordBuffer(number, false, 0, false, stored)) {
      }
      std::copy_n(stored->Buffer(), record.size(), record.begin());
      Cursor.ReleaseRecordBuffer(stored);
      if (record[0] == RECORD_FREE) continue;
      live.push_back(number);
      out << "record " << number << " id " << TDataCursor::GetRecordID(record.data()) << " no "
          << TDataCursor::GetRecordNo(record.data()) << " fields";
      for (uint16_t field = 1; field <= 4; ++field) {
        if (field == 2) {
          char code[STOCK_CODE_LENGTH + 2] = {};
          bool blank = true;
          Cursor.GetField(2, record.data(), code, blank);
          out << " " << code;
        } else {
          out << " " << IntField(Cursor, record.data(), field);
        }
      }
      out << " note " << NoteOf(Cursor, record.data()) << "\n";
    }
    for (uint8_t slot = 0; slot <= table.IndexCount(); ++slot) {
      TCursorKeyPath path;
      LoadIndexKeyPath(table, slot, path);
      std::vector<std::pair<std::vector<uint8_t>, int32_t>> expected;
      TKeyBuffer key{};
      for (int32_t number : live) {
        TRecord* stored = nullptr;
        while (!Cursor.FetchRecordBuffer(number, false, 0, false, stored)) {
        }
        BuildRecordKey(path, stored->Buffer(), key.data());
        Cursor.ReleaseRecordBuffer(stored);
        expected.emplace_back(std::vector<uint8_t>(key.data(), key.data() + path.FKeySize), number);
      }
      std::sort(expected.begin(), expected.end(), [&](const auto& A, const auto& B) {
        return CompareKeys(path, A.first.data(), B.first.data(), path.FKeySize) < 0;
      });
      // The index in key order, walked by the cursor.
      Cursor.SelectIndexPos(slot);
      Cursor.RefreshRangeAndFilters();
      Cursor.SetToBegin();
      std::vector<std::pair<std::vector<uint8_t>, int32_t>> walked;
      std::vector<uint8_t> bookmark(static_cast<size_t>(Cursor.BookmarkSize()));
      while (Cursor.GetNextRecord(nullptr) == 0) {
        Cursor.GetBookmark(bookmark.data());
        walked.emplace_back(bookmark, Cursor.PhysicalRecordNumber());
      }
      TIndexTree tree(path, table, &Cursor);
      const int32_t root = table.GetRootPageNumber(slot);
      out << "index " << int(slot) << " keys " << walked.size()
          << (walked == expected ? " match" : " DIFFER")
          << (root == 0 || tree.VerifyIndexSubtree(root, nullptr, -1) ? " sound" : " BROKEN");
      for (const auto& [bytes, number] : walked) out << " " << number;
      out << "\n";
    }
    Cursor.SelectIndexPos(PHYSICAL_INDEX_POS);
    Cursor.RefreshRangeAndFilters();
    // The free list holds exactly the other slots.
    std::vector<int32_t> free;
    for (int32_t head = table.GetNextFreeRecordNumber(); head >= 1 && head <= used;) {
      if (free.size() > size_t(used)) break;
      free.push_back(head);
      TRecord* stored = nullptr;
      while (!Cursor.FetchRecordBuffer(head, false, 0, false, stored)) {
      }
      head = stored->Status() == RECORD_FREE ? stored->NextFreeNumber() : -1;
      Cursor.ReleaseRecordBuffer(stored);
    }
    std::sort(free.begin(), free.end());
    out << "free";
    for (int32_t number : free) out << " " << number;
    out << (free.size() + live.size() == size_t(used) ? " complete" : " INCOMPLETE") << "\n";
    out << "count " << Cursor.TotalRecordCount() << " of " << live.size() << " lastid "
        << Cursor.LastRecordID() << " autoinc " << Cursor.LastAutoIncID() << " signature "
        << Cursor.LastBlobSignature() << " records " << used << " pages "
        << Cursor.PhysicalPagesUsed() << " blocks " << Cursor.PhysicalBlocksUsed() << "\n";
    return out.str();
  }
};

}  // namespace zeltim::test
