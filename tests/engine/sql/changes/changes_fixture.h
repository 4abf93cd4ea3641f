// Shared set-up of the INSERT, UPDATE and DELETE tests: changing statements run on their own
// statement object with the rows they affected, and the rows of a table in key order.
#pragma once

#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "tests/engine/sql/select/select_fixture.h"
#include "tests/support/result_rows.h"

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

// A parameter's name as a test name: every character but letters and digits becomes '_'.
inline std::string ParamName(std::string Name) {
  for (char& c : Name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return Name;
}

// A session of this process on a folder, for the tests that change a table from several
// processes: each process opens its own.
class TFolderSession {
 public:
  explicit TFolderSession(const std::string& Folder) {
    TDataEngine& engine = *GetDataEngine();
    if (!engine.Initialized()) engine.Initialize("zeltim.lck");
    engine.StartDataSession(FSession);
    FDirectory = FSession->OpenDataDirectory("Main", Folder, false, false, true);
  }
  ~TFolderSession() { GetDataEngine()->CloseDataSession(FSession); }
  TFolderSession(const TFolderSession&) = delete;
  TFolderSession& operator=(const TFolderSession&) = delete;

  TDataSession& Session() { return *FSession; }
  TDataDirectory& Directory() { return *FDirectory; }

  void Change(const std::string& Text) {
    std::unique_ptr<TQueryStatement> statement(new TQueryStatement(FDirectory));
    statement->PrepareStatement(Text, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
  }

  // The rows of a SELECT as the SELECT tests write them.
  std::vector<std::string> Rows(const std::string& Select) {
    std::unique_ptr<TQueryStatement> statement(new TQueryStatement(FDirectory));
    statement->SetMaxNumOfRows(-1);
    statement->PrepareStatement(Select, 1, 1);
    TDataCursor* result = nullptr;
    std::string plan;
    statement->ExecuteStatement(result, 0, nullptr, nullptr, false, plan);
    return ResultRows(*result);
  }

 private:
  TDataSession* FSession = nullptr;
  TDataDirectory* FDirectory = nullptr;
};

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
