// Shared set-up of the INSERT, UPDATE and DELETE tests: changing statements run on their own
// statement object with the rows they affected, and the rows of a table in key order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/sql/select/select_fixture.h"

namespace zeltim::test {

// A memo of Bytes bytes for key Key: words that differ from key to key, so that a block of one
// value in the place of another shows; a longer one begins with every shorter one.
inline std::string MemoText(int32_t Key, int32_t Bytes) {
  std::string text;
  for (int32_t word = 0; static_cast<int32_t>(text.size()) < Bytes; ++word) {
    text += "k" + std::to_string(Key) + "w" + std::to_string(word) + " ";
  }
  text.resize(static_cast<size_t>(Bytes));
  return text;
}

class ChangeStatementTest : public SelectExecutionTest {
 protected:
  // Prepares and executes Text; answers the rows it affected. Plan receives the plan when
  // given.
  int32_t Change(const std::string& Text, std::string* Plan = nullptr) {
    // Freed however it ends, so that a failed statement holds no table open.
    std::unique_ptr<TQueryStatement> statement(NewStatement());
    statement->PrepareStatement(Text, 1, 1);
    return ExecuteChange(*statement, Plan);
  }

  static int32_t ExecuteChange(TQueryStatement& Statement, std::string* Plan = nullptr) {
    TDataCursor* result = nullptr;
    std::string plan;
    Statement.ExecuteStatement(result, 0, nullptr, nullptr, Plan != nullptr, plan);
    if (Plan != nullptr) *Plan = plan;
    return Statement.RowsAffected();
  }

  // The rows of a SELECT as ResultRows writes them; the statement is freed, so that it holds
  // no table open afterwards.
  std::vector<std::string> Rows(const std::string& Text) {
    std::unique_ptr<TQueryStatement> statement(NewStatement());
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(Text, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    return result != nullptr ? ResultRows(*result) : std::vector<std::string>{};
  }

  // Every row of Table ordered by OrderBy.
  std::vector<std::string> TableRows(const std::string& Table, const std::string& OrderBy = "k") {
    return Rows("SELECT * FROM " + Table + " ORDER BY " + OrderBy);
  }
};

}  // namespace zeltim::test
