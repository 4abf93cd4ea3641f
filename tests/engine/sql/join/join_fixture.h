// Shared set-up of the join tests: small tables of an integer, a text and a float column made
// in the test directory (rows given as texts, some deleted, an index on the integer column
// when asked), a statement whose FROM clause becomes a join tree by hand, and the rows the
// tree's stepping yields.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/expr/eval/evaluate_expression.h"
#include "engine/sql/join/source_fields.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/cache/cursor_key_path.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/index/index_definition.h"
#include "tests/engine/sql/exec/statement_fixture.h"
#include "tests/support/table_definitions.h"

namespace zeltim::test {

// One row of a join test table: K INTEGER, S VARCHAR(n), F FLOAT; nullopt is NULL.
struct TJoinRow {
  std::optional<int32_t> K;
  std::optional<std::string> S;
  std::optional<double> F;
  bool Deleted = false;
};

class JoinTest : public SqlStatementTest {
 public:
  // Creates Name with the three columns (S of StringSize characters), the rows appended in
  // order and the deleted ones deleted again.
  void MakeJoinTable(const std::string& Name, const std::vector<TJoinRow>& Rows,
                     uint16_t StringSize = 6, bool IndexOnK = false) {
    std::vector<TFieldDefinition> fields = {SampleField("K", dtInteger),
                                            SampleField("S", dtString, 0, StringSize),
                                            SampleField("F", dtFloat)};
    fields = LaidOut(std::move(fields));
    const TIndexDefinition byK = OneFieldIndex("ByK", 1, 1 + 4 + KEY_RECORD_ID_SIZE, false);
    TIndexDefinitionSlots indexes{};
    if (IndexOnK) indexes[1] = &byK;
    TDataTable* table =
        FDirectory->CreateDataTable(Name, 0, 1, 0, false, "", "", 1024, 512, -1, fields,
                                    IndexOnK ? 1 : 0, indexes, false, false, false);
    FDirectory->CloseDataTable(table, false, false, false, false);
    TDataCursor cursor(FDirectory);
    cursor.SetTableName(Name);
    cursor.OpenCursor(false);
    std::vector<int32_t> deleted;
    for (const TJoinRow& row : Rows) {
      std::vector<uint8_t> buffer(cursor.RecordSize(), 0);
      cursor.ClearRecord(buffer.data());
      if (row.K) cursor.PutField(1, buffer.data(), &*row.K, false, false);
      if (row.S) {
        std::vector<char> text(StringSize + 1u, 0);
        std::memcpy(text.data(), row.S->data(), std::min<size_t>(row.S->size(), StringSize));
        cursor.PutField(2, buffer.data(), text.data(), false, false);
      }
      if (row.F) cursor.PutField(3, buffer.data(), &*row.F, false, false);
      cursor.AppendRecord(buffer.data(), true, true, false, false, false);
      if (row.Deleted) deleted.push_back(TDataCursor::GetRecordNo(buffer.data()));
    }
    for (const int32_t number : deleted) {
      cursor.SetCurrentRecord(number);
      std::vector<uint8_t> buffer(cursor.RecordSize());
      ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), 0);
      cursor.DeleteRecord(buffer.data(), true);
    }
    cursor.CloseCursor(false);
  }

  // Parses Text as preparing a statement sets the parser up, without preparing the query,
  // so that a test takes the preparation's steps itself.
  static void ParseStatement(TQueryStatement& Statement, const std::string& Text) {
    TExpressionParser& parser = Statement.ExpressionParser();
    parser.SetErrorCode(ZELTIM_SQLPARSE);
    parser.SetErrorDBName(Statement.ProperDataDirectoryName());
    parser.SetErrorTableName("");
    parser.SetErrorContext("SQL statement");
    parser.SetObjectContext(static_cast<TQueryContext*>(Statement.DataQuery()));
    parser.SetExpression(Text, 1, 1);
    parser.NextToken();
    TExpressionVerifier& verifier = Statement.ExpressionVerifier();
    verifier.SetErrorCode(ZELTIM_SQLPARSE);
    verifier.SetErrorDBName(Statement.ProperDataDirectoryName());
    verifier.SetErrorTableName("");
    verifier.SetErrorContext("SQL statement");
    Statement.ClearConstantParameters();
    Statement.DataQuery()->ParseQuery(nullptr);
  }

  // Parses Text (a SELECT whose FROM clause names the tables) and opens its tables.
  TDataQuery& PrepareJoinQuery(const std::string& Text) {
    FStatement = NewStatement();
    ParseStatement(*FStatement, Text);
    TDataQuery& query = *FStatement->DataQuery();
    for (const auto& table : query.SourceTables()) table->Open(nullptr, false);
    return query;
  }

  // Hangs JOIN clause Index (its ON condition type-checked) from Parent.
  void HangJoin(TDataQuery& Query, size_t Index, TSourceTable* Parent) {
    TJoinExpression& expression = *Query.JoinExpressions().at(Index);
    TExpressionVerifier& verifier = FStatement->ExpressionVerifier();
    verifier.SetFieldCallback(static_cast<TQueryContext*>(&Query),
                              &TDataQuery::VerifyConditionField);
    verifier.VerifyExpression(expression.JoinTokens(), true, false);
    Parent->AddJoin(expression.JoinType(), expression.ReleaseJoinTokens(),
                    expression.TargetTable());
  }

  // The values of every source table's current row in FROM order (whatever order the joins
  // were planned in), "N" for NULL.
  static std::string CurrentRow(const TDataQuery& Query) {
    std::vector<TSourceTable*> tables;
    for (const auto& table : Query.SourceTables()) tables.push_back(table.get());
    std::stable_sort(tables.begin(), tables.end(), [](const auto* A, const auto* B) {
      return CompareSourceTablesByOutputOrder(A, B) < 0;
    });
    std::string row;
    for (TSourceTable* table : tables) {
      TDataCursor& cursor = *table->DataCursor();
      const uint8_t* buffer = table->CurRecordBuffer();
      bool blank = true;
      int32_t k = 0;
      cursor.GetField(1, buffer, &k, blank);
      row += blank ? "N" : std::to_string(k);
      char s[16] = {};
      cursor.GetField(2, buffer, s, blank);
      row += blank ? "|N" : "|" + std::string(s);
      double f = 0;
      cursor.GetField(3, buffer, &f, blank);
      row += blank ? "|N" : "|" + FormatDouble(f);
      row += "; ";
    }
    return row;
  }

  static std::string FormatDouble(double Value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", Value);
    return text;
  }

  // The rows the tree under the first table yields, forward or backward, that pass the
  // WHERE clause; once the WHERE clause became filters of the tables (Distributed), the rows
  // that pass the scan expressions instead.
  static std::vector<std::string> StepRows(TDataQuery& Query, bool Backward,
                                           bool Distributed = false) {
    TSourceTable& driver = *Query.MasterSourceTable();
    std::vector<std::string> rows;
    auto passes = [&Query](TExpToken* Condition) {
      if (Condition == nullptr) return true;
      EvaluateExpression(*Condition, nullptr, &Query, &ReadSourceField, 0);
      return FilterResultPasses(*Condition);
    };
    bool found = Backward ? driver.LastRecordRead() : driver.FirstRecordRead();
    while (found) {
      const bool keep = Distributed ? passes(Query.ScanExpressionTokens()) &&
                                          passes(Query.TempScanExpressionTokens())
                                    : passes(Query.WhereExpressionTokens());
      if (keep) rows.push_back(CurrentRow(Query));
      found = Backward ? driver.PriorRecordRead() : driver.NextRecordRead();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TQueryStatement* FStatement = nullptr;
};

}  // namespace zeltim::test
