// Shared set-up of the engine event tests: a database component on a fresh folder, SQL run
// straight on its directory (result rows as text, "N" for NULL, columns joined by "|"), custom
// functions declared through the instance's function list, and every event of the
// instance cleared again after each test.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/engine/engine_instance.h"
#include "components/functions/zeltim_functions.h"
#include "components/definitions/engine_type_map.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/blob/blob_buffer.h"
#include "engine/storage/blob/blob_values.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "tests/components/components_fixture.h"

namespace zeltim::test {

class EngineEventsTest : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    Instance().RegisterBridges();
    FDatabase = std::make_unique<TZELTIMDatabase>(nullptr);
    FDatabase->SetDatabaseName("events");
    FDatabase->SetDirectory(NewFolder("events"));
  }

  void TearDown() override {
    FDatabase.reset();
    TZELTIMEngineInstance& instance = Instance();
    instance.ClearEvents();
    instance.StartTransactionTrigger = nullptr;
    instance.CommitTrigger = instance.RollbackTrigger = nullptr;
    instance.SQLTrigger = nullptr;
    Engine().SetActive(false);
    instance.Functions().Clear();
    instance.RegisterBridges();
    ComponentsTest::TearDown();
  }

  static TZELTIMEngineInstance& Instance() { return *EngineInstance(); }

  TZELTIMDatabase& Database() {
    FDatabase->Open();
    return *FDatabase;
  }

  // Runs one statement on the database's directory; a SELECT answers its rows.
  std::vector<std::string> Sql(const std::string& Text) {
    std::unique_ptr<TQueryStatement> statement(new TQueryStatement(Database().Handle()));
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(Text, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    return result != nullptr ? Rows(*result) : std::vector<std::string>{};
  }

  // Declares a function for the next activation of the engine, the engine's types given as
  // the parameter map reads them.
  static void Declare(const std::string& Name, uint8_t ResultType, uint8_t ResultSubType,
                      const std::vector<std::pair<uint8_t, uint8_t>>& Params) {
    TZELTIMFunction* function = EngineInstance()->Functions().CreateFunction(
        ParamFieldType(ResultType, ResultSubType), Name);
    for (const auto& [type, subType] : Params)
      function->Params().CreateFunctionParam(ParamFieldType(type, subType));
  }

  static std::vector<std::string> Rows(TDataCursor& Cursor) {
    std::vector<std::string> rows;
    std::vector<uint8_t> buffer(Cursor.RecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(buffer.data()) == 0) {
      std::string row;
      for (uint16_t i = 1; i <= Cursor.FieldCount(); ++i) {
        const TFieldDefinition* field = Cursor.GetFieldDefinition(i);
        if (field == nullptr || field->Hidden) continue;
        if (!row.empty()) row += "|";
        row += CellText(Cursor, i, *field, buffer.data());
      }
      rows.push_back(row);
    }
    return rows;
  }

  std::unique_ptr<TZELTIMDatabase> FDatabase;

 private:
  static std::string CellText(TDataCursor& Cursor, uint16_t Field, const TFieldDefinition& Def,
                              uint8_t* Buffer) {
    bool blank = true;
    Cursor.GetField(Field, Buffer, nullptr, blank);
    if (blank) return "N";
    if (Def.DataType == dtBlob) {
      TBlobValues blobs(Cursor);
      int32_t size = 0;
      blobs.OpenBlob(Field, Buffer, BLOB_OPEN_READ, false, false, size);
      std::string text(size_t(size), '\0');
      int32_t read = 0;
      if (size > 0) blobs.GetBlob(Field, Buffer, 0, text.data(), size, read, false);
      blobs.FreeBlob(Field, Buffer, false, false);
      text.resize(size_t(read));
      return text;
    }
    std::vector<uint8_t> value(size_t{Def.DataSize} + 16, 0);
    Cursor.GetField(Field, Buffer, value.data(), blank);
    switch (Def.DataType) {
      case dtString:
        return reinterpret_cast<const char*>(value.data());
      case dtSmallInt:
      case dtBoolean:
        return std::to_string(GetNativeValue<int16_t>(value.data()));
      case dtLargeInt:
        return std::to_string(GetNativeValue<int64_t>(value.data()));
      case dtFloat:
      case dtTimestamp: {
        char text[64];
        const auto end =
            std::to_chars(text, text + sizeof text, GetNativeValue<double>(value.data())).ptr;
        return std::string(text, end);
      }
      default:
        return std::to_string(GetNativeValue<int32_t>(value.data()));
    }
  }
};

// The engine error Action raised: its code and message; 0 when it raised none.
struct TEngineFailure {
  uint16_t Code = 0;
  std::string ErrorMessage;
  std::string TableName;
  std::string DatabaseName;
};

template <typename TAction>
TEngineFailure EngineFailureOf(TAction&& Action) {
  try {
    Action();
  } catch (const EZELTIMEngineError& E) {
    return {E.ErrorCode(), E.ErrorMessage(), E.ErrorTableName(), E.ErrorDatabaseName()};
  }
  return {};
}

}  // namespace zeltim::test
