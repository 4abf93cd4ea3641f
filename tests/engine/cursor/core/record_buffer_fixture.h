// Set-up of the record-buffer tests: a table of every value type laid out one field after
// another, opened through a cursor, with record buffers of the cursor's size.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/cursor/core/cursor_test_fixture.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

inline constexpr int32_t TURKISH_LOCALE = 0x041F;
inline constexpr const char* TYPES_TABLE = "types";

class RecordBufferTest : public CursorTest {
 protected:
  // Creates TYPES_TABLE with Fields (laid out here) and opens a cursor on it.
  TDataCursor& OpenTypes(std::vector<TFieldDefinition> Fields, int32_t LocaleID = 0,
                         bool CachedUpdates = false) {
    Fields = LaidOut(std::move(Fields));
    TIndexDefinitionSlots indexes{};
    TDataTable* table = Directory()->CreateDataTable(TYPES_TABLE, LocaleID, 1, 0, false, "", "",
                                                     ORDERS_INDEX_PAGE_SIZE, ORDERS_BLOB_BLOCK_SIZE,
                                                     0, Fields, 0, indexes, false, false, false);
    Directory()->CloseDataTable(table, false, false, false, false);
    TDataCursor& cursor = NewCursor();
    cursor.SetTableName(TYPES_TABLE);
    cursor.SetCachedUpdates(CachedUpdates);
    cursor.OpenCursor(false);
    return cursor;
  }

  static std::vector<uint8_t> NewBuffer(TDataCursor& Cursor) {
    std::vector<uint8_t> buffer(Cursor.RecordSize(), 0xAB);
    Cursor.ClearRecord(buffer.data());
    return buffer;
  }

  // The field's value bytes (DataSize of them) and whether it is NULL.
  static std::vector<uint8_t> ValueOf(TDataCursor& Cursor, const std::vector<uint8_t>& Buffer,
                                      uint16_t FieldNum, bool& IsBlank) {
    std::vector<uint8_t> value(Cursor.GetFieldDefinition(FieldNum)->DataSize, 0xAB);
    Cursor.GetField(FieldNum, Buffer.data(), value.data(), IsBlank);
    return value;
  }

  static std::string TextOf(TDataCursor& Cursor, const std::vector<uint8_t>& Buffer,
                            uint16_t FieldNum) {
    bool isBlank = true;
    const std::vector<uint8_t> value = ValueOf(Cursor, Buffer, FieldNum, isBlank);
    return std::string(reinterpret_cast<const char*>(value.data()));
  }
};

}  // namespace zeltim::test
