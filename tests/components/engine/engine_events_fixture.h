// Shared set-up of the engine event tests: a database component on a fresh folder, SQL run
// straight on its directory (result rows as text, tests/support/result_rows.h), custom
// functions declared through the instance's function list, and every event of the
// instance cleared again after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/definitions/engine_type_map.h"
#include "components/engine/engine_instance.h"
#include "components/functions/zeltim_functions.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/values/field_types.h"
#include "tests/components/components_fixture.h"
#include "tests/support/result_rows.h"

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
    return result != nullptr ? ResultRows(*result) : std::vector<std::string>{};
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

  std::unique_ptr<TZELTIMDatabase> FDatabase;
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
