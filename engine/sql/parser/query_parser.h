// TQueryParser, the recursive-descent grammar of SQL statements: the dispatch on a statement's
// first words, the SELECT query with its clauses and set operations, INSERT, UPDATE and
// DELETE, the definition and maintenance statements and the transaction statements. It reads
// tokens from the statement's expression parser, hands every expression position to that
// parser's grammar and fills one TDataQuery. One object parses one query; nested queries get
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/expr/parser/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "platform/win/locale_text.h"

namespace zeltim {

// The words that end a table reference at one position of the grammar, where a name would
// otherwise be read as the table's correlation name; blank-separated.
using TStopWords = std::string_view;

inline constexpr TStopWords SELECT_TABLE_STOPS =
    "EXCLUSIVE LEFT RIGHT INNER JOIN FULL WHERE ORDER GROUP HAVING TOP RANGE ENCRYPTED LOCALE "
    "NOJOINOPTIMIZE JOINOPTIMIZECOSTS UNION INTERSECT EXCEPT";
// In the SELECT of an INSERT, its operands included, where the INSERT's COMMIT may follow.
inline constexpr TStopWords INSERT_SELECT_TABLE_STOPS =
    "EXCLUSIVE LEFT RIGHT INNER JOIN FULL WHERE ORDER GROUP HAVING TOP RANGE ENCRYPTED LOCALE "
    "NOJOINOPTIMIZE JOINOPTIMIZECOSTS UNION INTERSECT EXCEPT COMMIT";
inline constexpr TStopWords JOINED_TABLE_STOPS = "EXCLUSIVE ON";
inline constexpr TStopWords INSERT_TABLE_STOPS = "EXCLUSIVE VALUES SELECT";
inline constexpr TStopWords UPDATE_TABLE_STOPS = "EXCLUSIVE SET";
// FROM items of UPDATE and DELETE.
inline constexpr TStopWords CHANGE_TABLE_STOPS =
    "EXCLUSIVE LEFT RIGHT INNER JOIN FULL WHERE COMMIT NOJOINOPTIMIZE JOINOPTIMIZECOSTS";

// The words that end CREATE TABLE's column list: a column named so needs quotes or brackets.
inline constexpr TStopWords CREATE_COLUMN_STOPS =
    "CONSTRAINT PRIMARY UNIQUE NOCASE TEXT DESCRIPTION BLOB LOCALE ENCRYPTED USER";
// The words that start a primary-key clause.
inline constexpr TStopWords PRIMARY_KEY_WORDS = "CONSTRAINT PRIMARY UNIQUE NOCASE";
// The words after a REDEFINE's first name that are no new name.
inline constexpr TStopWords REDEFINE_NAME_STOPS =
    "AT DESCRIPTION NOT NULLABLE DEFAULT MIN MINIMUM MAX MAXIMUM CHARCASE COMPRESS TEXT STOP "
    "SPACE INCLUDE INDEX BLOB LOCALE ENCRYPTED USER LAST NOBACKUP";

// A table or column name, which may carry its table's qualifier.
constexpr TParseOptions NAME_OPTIONS{pmAllowTableQualifier};

// The most source tables one query may name: their output orders are 16-bit.
constexpr size_t MAX_QUERY_SOURCE_TABLES = 65535;
// Column positions in ORDER BY and GROUP BY are 16-bit; 0 means "by name".
constexpr int64_t MAX_COLUMN_POSITION = 65535;

class TQueryParser {
 public:
  explicit TQueryParser(TDataQuery& Query);
  TQueryParser(const TQueryParser&) = delete;
  TQueryParser& operator=(const TQueryParser&) = delete;

  // The whole query from the parser's current token (see TDataQuery::ParseQuery).
  void ParseQuery(TDataQuery* CallingQuery);

 private:
  // A table reference as written: the name, the correlation name when one was given, and
  // their positions.
  struct TTableReference {
    std::string TableName;
    int32_t Line = 0;
    int32_t Column = 0;
    bool HasAlias = false;
    std::string AliasName;
    int32_t AliasLine = 0;
    int32_t AliasColumn = 0;
    bool Exclusive = false;
  };

  // Names compare ignoring case by root case folding.
  struct TNameLess {
    bool operator()(const std::string& A, const std::string& B) const {
      return zplat::CompareNoCase(A, B) < 0;
    }
  };

  // Dispatch and statement frame (parse_dispatch.cpp).
  void ParseStatementKind(bool Nested);
  void ParseDefinitionStatement();
  void ExpectEndOfStatement();
  // The query's text from its start to the end of the last token read.
  void TakeStatementText();
  bool IsOperand() const { return Q.FMergeType != TMergeType::mtNone; }
  bool IsSubSelect() const { return Q.FSubSelectType != TSubSelectType::stNone; }
  // The query is the SELECT of an INSERT or one of its operands, where COMMIT follows.
  bool InInsertSelect() const;
  // Parses a query of the same statement nested in this one.
  void ParseNestedQuery(TDataQuery& Nested);
  // The integer at the current token, at most 2^31 - 1; else expected Expected.
  int32_t ParseCheckedInteger(const std::string& Expected);
  // The integer at the current token, at most Max; else expected Expected. Values that a
  // narrower field would wrap are refused where they stand.
  int64_t ParseRangedInteger(const std::string& Expected, int64_t Max);
  // Whether the current token is one of the blank-separated words.
  bool AtStopWord(TStopWords StopWords) const;

  // Tables and joins (parse_tables.cpp).
  std::string ParseTableName();
  TTableReference ParseTableReference(TStopWords StopWords);
  void CheckTableRoom();
  TSourceTable* AddSourceTable(const TTableReference& Reference);
  void CheckDuplicateName(TSourceTable& Table);
  void ParseFromList(TStopWords StopWords, bool UpdateTarget);
  void ParseFromItem(TStopWords StopWords, bool UpdateTarget);
  void CheckUpdateTarget(const TTableReference& Reference);
  void CloseParentheses(int64_t& Open);
  void ParseJoinClauses(int64_t& Open);

  // SELECT and its clauses (parse_select.cpp).
  void ParseSelectStatement();
  void ParseResultColumn();
  void ParseResultName(TResultField& Field);
  void ParseIntoClause();
  void ParseWhereClause();
  void ParseGroupByClause();
  void ParseHavingClause();
  bool ParseOrderByClause();
  void ParseSelectOptions();
  void ParseLocaleClause();
  void ParseEncryptedClause();
  void ParseMergeClause();
  void AddAutomaticOrderBy();
  // A column item of GROUP BY or ORDER BY: a column name or a column position.
  template <typename TItem>
  void ParseColumnItem(TItem& Item);

  // INSERT, UPDATE, DELETE (parse_changes.cpp).
  void ParseInsertStatement();
  void ParseUpdateStatement();
  void ParseDeleteStatement();
  void ParseUpdateColumn();
  void ParseUpdateValue(TParseOptions Options);
  void ParseCommitInterval();
  void ParseJoinOptimizeOptions();

  // Clauses of the definition statements (parse_columns.cpp).
  bool ParseIfExists();
  bool ParseIfNotExists();
  void ParseIndexKind(TCreateIndex& Index);
  void ParseIndexColumns(TCreateIndex& Index, bool AllowEmpty);
  void ParseIndexColumn(TCreateIndex& Index);
  void ParseIndexCompression(TCreateIndex& Index);
  void ParseNoKeyStatsClause(TCreateIndex& Index);
  void ParseColumnDefinition(TCreateField& Field, bool TypeRequired);
  // AllowIndexes: whether PRIMARY KEY and UNIQUE may stand among the options.
  void ParseColumnOptions(TCreateField& Field, bool AllowIndexes);
  std::string ParseColumnConstant(const std::string& Expected);
  TCreateIndex& AddCreateIndex();
  // From CONSTRAINT, PRIMARY, UNIQUE or NOCASE to NOKEYSTATS.
  void ParsePrimaryKeyClause(TCreateIndex& Index);

  // CREATE TABLE, its table options and CREATE INDEX (parse_definitions.cpp).
  void ParseCreateTableStatement();
  void ParseCreateTableOptions();
  void ParseTextIndexClause();
  // A STOP WORDS, SPACE CHARS or INCLUDE CHARS text: verified and evaluated at once.
  std::string ParseConstantText();
  void ParseDescriptionClause();
  void ParseIndexPageSizeClause();
  void ParseBlobBlockSizeClause();
  void ParseUserVersionClause();
  void ParseLastAutoIncClause();
  void ParseCreateIndexStatement();

  // ALTER TABLE (parse_alter.cpp).
  void ParseAlterTableStatement();
  void ParseAlterTableOptions();
  void ParseAlterChange();

  // Maintenance, transfer and transaction statements (parse_maintenance.cpp).
  void ParseMaintenanceStatement();
  void ParseTransferOptions();
  char ParseCharacterConstant();
  void ParseStartTransactionStatement();
  void ParseRollbackStatement();
  void ParseCommitStatement();

  TDataQuery& Q;
  TExpressionParser& P;
  TExpressionVerifier& V;
  // Where the query's text starts in the loaded text, and whether its text was taken (a
  // parenthesised query takes it before its closing parenthesis).
  size_t FStart = 0;
  bool FTextTaken = false;
  // The correlation names of the query's source tables so far.
  std::map<std::string, TSourceTable*, TNameLess> FAliases;
};

}  // namespace zeltim
