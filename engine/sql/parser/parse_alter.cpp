// ALTER TABLE: the list of column and primary-key changes, then the table options and
// NOBACKUP.
#include "engine/sql/parser/query_parser.h"

namespace zeltim {

namespace {

constexpr int64_t MAX_POSITION = 65535;

}  // namespace

// Reads the statement in a fixed order: IF EXISTS, the table name, the changes, the options. The
// list may be empty, in which case the loop is skipped and the options follow the name directly.
void TQueryParser::ParseAlterTableStatement() {
  Q.FOnlyIfExists = ParseIfExists();
  Q.FResultTableName = ParseTableName();
  // After a "," that another word follows, the list simply ends.
  while (P.CheckTokenSymbol("ADD") || P.CheckTokenSymbol("REDEFINE") ||
         P.CheckTokenSymbol("DROP")) {
    ParseAlterChange();
    if (!P.SkipToken(',')) break;
  }
  ParseAlterTableOptions();
  ExpectEndOfStatement();
}

// NOBACKUP is looked for only after the options shared with CREATE TABLE, so it has to be written
// last.
void TQueryParser::ParseAlterTableOptions() {
  ParseCreateTableOptions();
  if (P.CheckTokenSymbol("NOBACKUP")) {
    Q.FNoBackups = true;
    P.NextToken();
  }
}

// The caller enters only on ADD, REDEFINE or DROP, so a change that is neither add nor redefine is
// a DROP. Primary-key changes go to an index entry and return early; the others become a column
// entry.
void TQueryParser::ParseAlterChange() {
  const bool add = P.CheckTokenSymbol("ADD");
  const bool redefine = P.CheckTokenSymbol("REDEFINE");
  P.NextToken();
  if ((add || redefine) && AtStopWord(PRIMARY_KEY_WORDS)) {
    TCreateIndex& index = AddCreateIndex();
    index.SetAddIndex(add);
    index.SetRedefineIndex(redefine);
    ParsePrimaryKeyClause(index);
    return;
  }
  if (!add && !redefine && (P.CheckTokenSymbol("CONSTRAINT") || P.CheckTokenSymbol("PRIMARY"))) {
    TCreateIndex& index = AddCreateIndex();
    index.SetDropIndex(true);
    // The position is taken before any word of the clause is consumed, so it points at CONSTRAINT
    // or PRIMARY.
    index.SetLine(P.CurLine());
    index.SetColumn(P.CurColumn());
    if (P.CheckTokenSymbol("CONSTRAINT")) {
      // Steps over CONSTRAINT and then over its name, which is not stored.
      P.NextToken();
      P.NextToken();
    }
    if (!P.CheckTokenSymbol("PRIMARY")) P.ExpectedExpressionError("PRIMARY", false);
    P.NextToken();
    if (!P.CheckTokenSymbol("KEY")) P.ExpectedExpressionError("KEY", false);
    P.NextToken();
    return;
  }

  if (P.CheckTokenSymbol("COLUMN")) P.NextToken();
  auto owned = std::make_unique<TCreateField>(&Q);
  TCreateField& field = *owned;
  // The entry joins the query's list before it is parsed; the reference stays good because the
  // move hands over the pointer and leaves the object in place.
  Q.FCreateFields.push_back(std::move(owned));
  if (add) {
    field.SetAddField(true);
    field.SetOnlyIfNotExists(ParseIfNotExists());
    ParseColumnDefinition(field, true);
  } else if (redefine) {
    field.SetRedefineField(true);
    field.SetOnlyIfExists(ParseIfExists());
    ParseColumnDefinition(field, false);
    // PRIMARY KEY and UNIQUE would be read as the new name here; ALTER TABLE takes neither.
    if (P.CheckTokenSymbol("PRIMARY") || P.CheckTokenSymbol("UNIQUE")) {
      P.InvalidExpressionError(false);
    }
    // Whatever cannot end the change or start an option is a new name. In REDEFINE a b, the first
    // call stores a and this one, finding the column's token already set, stores b as the new
    // name.
    if (!P.CheckToken(TOKEN_END) && !P.CheckToken(';') && !P.CheckToken(',') &&
        !AtStopWord(REDEFINE_NAME_STOPS)) {
      ParseColumnDefinition(field, false);
    }
  } else {
    field.SetDropField(true);
    field.SetOnlyIfExists(ParseIfExists());
    ParseColumnDefinition(field, false);
    // A dropped column takes neither a position nor options.
    return;
  }
  if (P.CheckToken(',')) return;
  if (P.CheckTokenSymbol("AT")) {
    P.NextToken();
    // 0 places the column nowhere: positions count from 1.
    field.SetAtPos(static_cast<uint16_t>(ParseRangedInteger("Integer", MAX_POSITION)));
  }
  ParseColumnOptions(field, false);
}

}  // namespace zeltim
