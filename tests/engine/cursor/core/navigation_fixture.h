// Set-up of the navigation tests: a table of people (an Integer "Id", a String "Name") on
// 1,024-byte index pages with the automatic primary index, a non-unique index on the name
// and a unique descending one on the id; rows written and deleted by the record writer;
// and a model of the rows that gives each order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/engine/cursor/core/record_writer.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

inline constexpr const char* PEOPLE_TABLE = "people";
inline constexpr uint8_t BY_NAME = 1;
inline constexpr uint8_t BY_ID_DESCENDING = 2;
inline constexpr uint16_t PEOPLE_NAME_LENGTH = 12;

struct TRow {
  int32_t Id = 0;
  std::string Name;
  int32_t Number = 0;
  int32_t RecordID = 0;
};

// The live rows of a table in each of its orders.
struct TPeopleModel {
  std::vector<TRow> Rows;

  std::vector<TRow> InOrder(uint8_t IndexPos) const {
    std::vector<TRow> rows = Rows;
    std::sort(rows.begin(), rows.end(), [IndexPos](const TRow& A, const TRow& B) {
      switch (IndexPos) {
        case PRIMARY_INDEX_POS:
          return A.RecordID < B.RecordID;
        case BY_NAME:
          return A.Name != B.Name ? A.Name < B.Name : A.RecordID < B.RecordID;
        case BY_ID_DESCENDING:
          return A.Id > B.Id;
        default:
          return A.Number < B.Number;
      }
    });
    return rows;
  }

  void Remove(int32_t Number) {
    std::erase_if(Rows, [Number](const TRow& Row) { return Row.Number == Number; });
  }
};

// The people table's rows, written below the cursor's checks.
class TPeopleWriter : public TRecordWriter {
 public:
  explicit TPeopleWriter(TDataCursor& Cursor)
      : TRecordWriter(Cursor, {PRIMARY_INDEX_POS, BY_NAME, BY_ID_DESCENDING}, false) {}

  TRow Insert(int32_t Id, const std::string& Name) {
    const TPlaced placed = TRecordWriter::Insert([&](uint8_t* Buffer, const uint8_t*) {
      Cursor().PutField(1, Buffer, &Id, false, false);
      char name[PEOPLE_NAME_LENGTH + 1] = {};
      std::strncpy(name, Name.c_str(), PEOPLE_NAME_LENGTH);
      Cursor().PutField(2, Buffer, name, false, false);
    });
    return TRow{Id, Name, placed.Number, placed.RecordID};
  }
};

class NavigationTest : public CursorTest {
 public:
  static std::vector<TFieldDefinition> PeopleFields() {
    return LaidOut(
        {SampleField("Id", dtInteger), SampleField("Name", dtString, 0, PEOPLE_NAME_LENGTH)});
  }

  // Makes the people table in Directory.
  static void CreatePeople(TDataDirectory* Directory) {
    const std::vector<TFieldDefinition> fields = PeopleFields();
    TIndexDefinition byName = OneFieldIndex(
        "ByName", 2, static_cast<uint16_t>(1 + fields[1].DataSize + KEY_RECORD_ID_SIZE), false);
    TIndexDefinition byId = OneFieldIndex("ByIdDescending", 1, 1 + 4, true, true);
    TIndexDefinitionSlots indexes{};
    indexes[BY_NAME] = &byName;
    indexes[BY_ID_DESCENDING] = &byId;
    TDataTable* table = Directory->CreateDataTable(PEOPLE_TABLE, 0, 1, 0, false, "", "People", 1024,
                                                   512, 0, fields, 2, indexes, false, false, false);
    Directory->CloseDataTable(table, false, false, false, false);
  }

  // A shared cursor on the people table in IndexPos's order, before its first record.
  TDataCursor& OpenPeople(uint8_t IndexPos = PRIMARY_INDEX_POS, TDataDirectory* Owner = nullptr) {
    TDataCursor& cursor = NewCursor(Owner);
    cursor.SetTableName(PEOPLE_TABLE);
    cursor.OpenCursor(false);
    if (IndexPos != PRIMARY_INDEX_POS) {
      cursor.SelectIndexPos(IndexPos);
      cursor.RefreshRangeAndFilters();
      cursor.SetToBegin();
    }
    return cursor;
  }

  static std::string NameOf(int32_t Id) { return "n" + std::to_string(Id % 29); }

  static int32_t IdIn(TDataCursor& Cursor, const uint8_t* Buffer) {
    int32_t id = 0;
    bool blank = true;
    Cursor.GetField(1, Buffer, &id, blank);
    return id;
  }

  static std::string NameIn(TDataCursor& Cursor, const uint8_t* Buffer) {
    char name[PEOPLE_NAME_LENGTH + 2] = {};
    bool blank = true;
    Cursor.GetField(2, Buffer, name, blank);
    return name;
  }

  // The id in the cursor's current record.
  static int32_t CurrentId(TDataCursor& Cursor) {
    return IdIn(Cursor, Cursor.CurrentRecordBuffer());
  }

  static std::vector<int32_t> IdsOf(const std::vector<TRow>& Rows) {
    std::vector<int32_t> ids;
    for (const TRow& row : Rows) ids.push_back(row.Id);
    return ids;
  }

  // Every record the cursor delivers from its beginning (Forward) or end.
  static std::vector<int32_t> Walk(TDataCursor& Cursor, bool Forward) {
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    std::vector<int32_t> ids;
    if (Forward) {
      Cursor.SetToBegin();
      while (Cursor.GetNextRecord(buffer.data()) == 0) ids.push_back(IdIn(Cursor, buffer.data()));
    } else {
      Cursor.SetToEnd();
      while (Cursor.GetPriorRecord(buffer.data()) == 0) ids.push_back(IdIn(Cursor, buffer.data()));
    }
    return ids;
  }
};

}  // namespace zeltim::test
