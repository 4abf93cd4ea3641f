// Table names and references, correlation names and their duplicate check, FROM lists with
// their parentheses, and join chains.
#include "engine/sql/parser/query_parser.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/text/path_routines.h"

namespace zeltim {

namespace {

// Turns the table part of a statement into source tables and join expressions of the query. A FROM
// list is a series of items split by commas, each one table with optional parentheses in front and
// a chain of joins behind it. Every table added goes through AddSourceTable, which numbers it and
// enters its name in FAliases for the duplicate check. The count of open parentheses is passed by
// reference along the chain, so a ')' can close after any join. For an UPDATE target, the first
// item is compared with the table already registered instead of being added.
constexpr TParseOptions JOIN_CONDITION_OPTIONS{pmAllowExtPredicates, pmAllowParameters,
                                               pmAllowTableQualifier};

}  // namespace

// Tests the current token against words written one blank apart and does not consume it. The last
// word has no blank after it, so substr takes it whole and the view is then emptied, which ends
// the loop.
bool TQueryParser::AtStopWord(TStopWords StopWords) const {
  while (!StopWords.empty()) {
    const size_t blank = StopWords.find(' ');
    if (P.CheckTokenSymbol(StopWords.substr(0, blank))) return true;
    StopWords.remove_prefix(blank == std::string_view::npos ? StopWords.size() : blank + 1);
  }
  return false;
}

// A name has one or two parts: a symbol, or two symbols around a backslash, which are joined again
// with that backslash.
std::string TQueryParser::ParseTableName() {
  if (!P.TokenIsSymbol()) P.ExpectedExpressionError("table name", false);
  std::string name = P.TokenAsString();
  P.NextToken();
  if (P.CheckToken('\\')) {
    P.NextToken();
    if (!P.TokenIsSymbol()) P.ExpectedExpressionError("table name", false);
    name += "\\" + P.TokenAsString();
    P.NextToken();
  }
  return name;
}

TQueryParser::TTableReference TQueryParser::ParseTableReference(TStopWords StopWords) {
  TTableReference reference;
  reference.Line = P.CurLine();
  reference.Column = P.CurColumn();
  reference.TableName = ParseTableName();
  const bool as = P.CheckTokenSymbol("AS");
  if (as) {
    P.NextToken();
    if (!P.TokenIsSymbol()) P.ExpectedExpressionError("table correlation name", false);
  }
  // After AS any symbol is the correlation name, even a stop word. Without AS a stop word ends the
  // reference, so the next clause is not mistaken for a name.
  if (as || (P.TokenIsSymbol() && !AtStopWord(StopWords))) {
    reference.HasAlias = true;
    reference.AliasName = P.TokenAsString();
    reference.AliasLine = P.CurLine();
    reference.AliasColumn = P.CurColumn();
    P.NextToken();
  }
  // For a table without a correlation name this is reached only if StopWords holds EXCLUSIVE;
  // otherwise the word would have been taken as the name above.
  if (P.CheckTokenSymbol("EXCLUSIVE")) {
    reference.Exclusive = true;
    P.NextToken();
  }
  return reference;
}

void TQueryParser::CheckTableRoom() {
  // Refused at the name of the table one too many.
  if (Q.FSourceTables.size() >= MAX_QUERY_SOURCE_TABLES) P.InvalidExpressionError(false);
}

// The returned pointer, also kept in FAliases and in joins, stays valid while the list grows,
// because the list holds pointers and not the tables themselves.
TSourceTable* TQueryParser::AddSourceTable(const TTableReference& Reference) {
  std::unique_ptr<TSourceTable> table = TSourceTable::Create(&Q);
  table->SetTableName(Reference.TableName);
  if (Reference.HasAlias) table->SetAliasName(Reference.AliasName);
  table->SetExclusive(Reference.Exclusive);
  table->SetLine(Reference.Line);
  table->SetColumn(Reference.Column);
  // Counted from 1: the first table is added while the list is empty and gets 0 + 1.
  table->SetOutputOrder(static_cast<uint16_t>(Q.FSourceTables.size() + 1));
  Q.FSourceTables.push_back(std::move(table));
  TSourceTable* added = Q.FSourceTables.back().get();
  CheckDuplicateName(*added);
  return added;
}

// emplace looks up and inserts in one step and keeps the earlier entry on a clash, so the error
// carries the position of the first table with that name.
void TQueryParser::CheckDuplicateName(TSourceTable& Table) {
  const auto [found, inserted] = FAliases.emplace(Table.AliasName(), &Table);
  if (inserted) return;
  const TSourceTable& other = *found->second;
  V.GeneralError(other.Line(), other.Column(),
                 "Duplicate table or table correlation name " + Table.AliasName());
}

void TQueryParser::ParseFromList(TStopWords StopWords, bool UpdateTarget) {
  ParseFromItem(StopWords, UpdateTarget);
  while (P.SkipToken(',')) {
    Q.FJoinedResult = true;
    // Only the first item can be the UPDATE target; those after a comma are always added as new
    // tables.
    ParseFromItem(StopWords, false);
  }
}

// Parentheses can open only before the first table. In ((a JOIN b ON x) JOIN c ON y) the count
// starts at 2, drops to 1 after x and to 0 after y; a count still above 0 at the end is an error.
void TQueryParser::ParseFromItem(TStopWords StopWords, bool UpdateTarget) {
  int64_t open = 0;
  while (P.SkipToken('(')) ++open;
  if (UpdateTarget) {
    CheckUpdateTarget(ParseTableReference(StopWords));
  } else {
    // Must run before ParseTableReference, which moves past the name the error should point at.
    CheckTableRoom();
    AddSourceTable(ParseTableReference(StopWords));
  }
  CloseParentheses(open);
  ParseJoinClauses(open);
  if (open > 0) P.ExpectedTokenError(')');
}

// Needs the UPDATE table to be the first source table already. Names are compared without regard
// to case, after slashes are unified and the name is reduced by BareFileName.
void TQueryParser::CheckUpdateTarget(const TTableReference& Reference) {
  TSourceTable& target = *Q.FSourceTables.front();
  const std::string extension = GetDataEngine()->DataExtension();
  const std::string named = BareFileName(ForwardToBackslashes(Reference.TableName), extension);
  if (zplat::CompareNoCase(named, target.TableName()) != 0) {
    V.GeneralError(Reference.Line, Reference.Column,
                   "Expected UPDATE table name but instead found " + Reference.TableName);
  }
  if (Reference.HasAlias && zplat::CompareNoCase(Reference.AliasName, target.AliasName()) != 0) {
    V.GeneralError(
        Reference.AliasLine, Reference.AliasColumn,
        "Expected UPDATE table correlation name but instead found " + Reference.AliasName);
  }
  // Can only switch the exclusive mark on; leaving the word out here does not undo an earlier one.
  if (Reference.Exclusive) target.SetExclusive(true);
}

// Never takes more than were opened here, so the ')' that ends a surrounding sub-select is left
// for it.
void TQueryParser::CloseParentheses(int64_t& Open) {
  while (Open > 0 && P.SkipToken(')')) --Open;
}

void TQueryParser::ParseJoinClauses(int64_t& Open) {
  if (!(P.CheckTokenSymbol("JOIN") || P.CheckTokenSymbol("INNER") || P.CheckTokenSymbol("LEFT") ||
        P.CheckTokenSymbol("RIGHT"))) {
    return;
  }
  for (;;) {
    TJoinType type;
    // JOIN is not consumed in this branch, because the check below, shared by all join kinds,
    // expects to find it.
    if (P.CheckTokenSymbol("JOIN")) {
      type = TJoinType::jtInner;
    } else if (P.CheckTokenSymbol("INNER")) {
      type = TJoinType::jtInner;
      P.NextToken();
    } else if (P.CheckTokenSymbol("LEFT") || P.CheckTokenSymbol("RIGHT")) {
      type = P.CheckTokenSymbol("LEFT") ? TJoinType::jtLeftOuter : TJoinType::jtRightOuter;
      P.NextToken();
      if (P.CheckTokenSymbol("OUTER")) P.NextToken();
    } else if (P.CheckTokenSymbol("FULL")) {
      // There is no full outer join.
      P.InvalidExpressionError(false);
    } else {
      return;
    }
    if (!P.CheckTokenSymbol("JOIN")) P.ExpectedExpressionError("JOIN", false);
    P.NextToken();

    CheckTableRoom();
    TSourceTable* target = AddSourceTable(ParseTableReference(JOINED_TABLE_STOPS));
    if (!P.CheckTokenSymbol("ON")) P.ExpectedExpressionError("ON", false);
    P.NextToken();
    auto join = std::make_unique<TJoinExpression>(&Q);
    join->SetJoinType(type);
    join->SetTargetTable(target);
    TJoinExpression& added = *join;
    Q.FJoinExpressions.push_back(std::move(join));
    added.SetJoinTokens(P.ParseExpression1(JOIN_CONDITION_OPTIONS));
    Q.FJoinedResult = true;
    // A ')' ends the join condition and is taken here, so that the next round can see a JOIN that
    // follows it.
    CloseParentheses(Open);
  }
}

}  // namespace zeltim
