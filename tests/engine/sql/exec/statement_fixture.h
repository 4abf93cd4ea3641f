// Shared set-up of the statement tests: a directory on a fresh folder with short lock retries,
// statements created on it, one run of a statement text, and the engine failure an action
// raises.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/engine/engine_exception.h"
#include "tests/engine/storage/tables/directory_test_fixture.h"

namespace zeltim::test {

class SqlStatementTest : public DirectoryTest {
 protected:
  void SetUp() override {
    DirectoryTest::SetUp();
    FDirectory = OpenDirectory(NewSession());
  }

  // A statement of the directory, which frees it when it closes.
  TQueryStatement* NewStatement() { return new TQueryStatement(FDirectory); }

  // Prepares and executes Text on a new statement; answers the plan.
  std::string Run(const std::string& Text, bool GeneratePlan = true) {
    return Run(*NewStatement(), Text, GeneratePlan);
  }
  static std::string Run(TQueryStatement& Statement, const std::string& Text,
                         bool GeneratePlan = true) {
    Statement.PrepareStatement(Text, 1, 1);
    return Execute(Statement, GeneratePlan);
  }
  static std::string Execute(TQueryStatement& Statement, bool GeneratePlan = true) {
    TDataCursor* result = nullptr;
    std::string plan;
    Statement.ExecuteStatement(result, 0, nullptr, nullptr, GeneratePlan, plan);
    EXPECT_EQ(result, nullptr);
    return plan;
  }

  std::string DatabaseName() const { return FDirectory->ProperDataDirectoryName(); }

  TDataDirectory* FDirectory = nullptr;
};

// The engine error Action raised; nothing when it raised none.
inline std::optional<EZELTIMEngineError> EngineErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EZELTIMEngineError& E) {
    return E;
  }
  return std::nullopt;
}

}  // namespace zeltim::test
