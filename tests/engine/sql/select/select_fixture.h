// Shared set-up of the SELECT execution tests: tables made by CREATE TABLE and filled through
// a cursor (values by column, NULL as a missing value), statements run with no row limit
// unless given one, and result rows as text (tests/support/result_rows.h).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/engine/sql/exec/statement_fixture.h"
#include "tests/support/result_rows.h"

namespace zeltim::test {

// One cell of a test row: NULL, an integer (INTEGER, SMALLINT, DATE as day number, TIME in
// milliseconds, BOOLEAN), a floating value or a text.
using TSelectCell = std::variant<std::monostate, int64_t, double, std::string>;
using TSelectRow = std::vector<TSelectCell>;

class SelectExecutionTest : public SqlStatementTest {
 protected:
  // Creates the table by its CREATE TABLE text and appends Rows, cells in column order.
  void MakeTable(const std::string& CreateText, const std::string& Name,
                 const std::vector<TSelectRow>& Rows) {
    Run(CreateText, false);
    TDataCursor cursor(FDirectory);
    cursor.SetTableName(Name);
    cursor.OpenCursor(false);
    for (const TSelectRow& row : Rows) {
      std::vector<uint8_t> buffer(cursor.RecordSize(), 0);
      cursor.InitRecord(buffer.data());
      for (size_t i = 0; i < row.size(); ++i)
        PutCell(cursor, static_cast<uint16_t>(i + 1), buffer, row[i]);
      cursor.AppendRecord(buffer.data(), true, true, false, false, false);
    }
    cursor.CloseCursor(false);
  }

  // Prepares and executes a SELECT with the row limit given (-1: none); answers its rows.
  std::vector<std::string> Select(const std::string& Text, int32_t MaxRows = -1,
                                  std::string* Plan = nullptr) {
    TQueryStatement* statement = NewStatement();
    statement->SetMaxNumOfRows(MaxRows);
    statement->PrepareStatement(Text, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, Plan != nullptr, plan);
    if (Plan != nullptr) *Plan = plan;
    return result != nullptr ? ResultRows(*result) : std::vector<std::string>{};
  }

 private:
  static void PutCell(TDataCursor& Cursor, uint16_t Field, std::vector<uint8_t>& Buffer,
                      const TSelectCell& Cell) {
    const TFieldDefinition& field = *Cursor.GetFieldDefinition(Field);
    uint8_t value[64] = {};
    if (std::holds_alternative<std::monostate>(Cell)) {
      Cursor.PutField(Field, Buffer.data(), nullptr, false, false);
      return;
    }
    if (const auto* text = std::get_if<std::string>(&Cell)) {
      std::vector<char> bytes(size_t{field.DataSize} + 1, 0);
      std::memcpy(bytes.data(), text->data(), std::min<size_t>(text->size(), field.DataSize - 1u));
      Cursor.PutField(Field, Buffer.data(), bytes.data(), false, false);
      return;
    }
    const double number = std::holds_alternative<double>(Cell)
                              ? std::get<double>(Cell)
                              : static_cast<double>(std::get<int64_t>(Cell));
    const int64_t integer = std::holds_alternative<int64_t>(Cell) ? std::get<int64_t>(Cell) : 0;
    switch (field.DataType) {
      case dtSmallInt:
        PutNativeValue<int16_t>(value, static_cast<int16_t>(integer));
        break;
      case dtWord:
      case dtBoolean:
        PutNativeValue<uint16_t>(value, static_cast<uint16_t>(integer));
        break;
      case dtLargeInt:
        PutNativeValue<int64_t>(value, integer);
        break;
      case dtFloat:
      case dtTimestamp:
        PutNativeValue<double>(value, number);
        break;
      default:
        PutNativeValue<int32_t>(value, static_cast<int32_t>(integer));
        break;
    }
    Cursor.PutField(Field, Buffer.data(), value, false, false);
  }
};

}  // namespace zeltim::test
