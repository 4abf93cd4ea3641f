// Writes a parsed query tree as one compact text: kind, flags, values, tables, joins, clause
// items, expression trees and nested queries with their texts, each nested query checked
// against its parent. The SQL grammar's tests compare it with the model a statement should
// give; the grammar's fuzz target writes every tree it gets.
#pragma once

#include <cstddef>
#include <string>

#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/exp_token_text.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"

namespace zeltim::test {

// One index definition: name, columns, kind, compression and change flags, position.
inline std::string PrintCreateIndex(const TCreateIndex& Index) {
  std::string out = Index.IndexName() + "(";
  for (const auto& field : Index.FieldsList()) {
    // The first item is known by its address, not its name, so a column listed twice still gets
    // its separator. This needs FieldsList to give the same container by reference on each call;
    // the other lists here rely on the same.
    if (&field != &Index.FieldsList().front()) out += ", ";
    out += field->FieldName() + (field->Descending() ? " desc" : "");
    // A plain column has its own name as its literal and prints once; only a literal that differs
    // is added in quotes.
    if (field->ExpressionLiteral() != field->FieldName())
      out += " '" + field->ExpressionLiteral() + "'";
  }
  out += ")";
  if (Index.Unique()) out += " unique";
  if (Index.CaseInsensitive()) out += " nocase";
  if (Index.CompressionLevel() != 0) out += " compress=" + std::to_string(Index.CompressionLevel());
  if (Index.NoKeyStats()) out += " nokeystats";
  if (Index.AddIndex()) out += " add";
  if (Index.RedefineIndex()) out += " redefine";
  if (Index.DropIndex()) out += " drop";
  if (Index.TextIndex()) out += " text";
  if (Index.Line() != 0)
    out += " @" + std::to_string(Index.Line()) + ":" + std::to_string(Index.Column());
  return out;
}

// One column definition or change: names, type, options and change flags.
inline std::string PrintCreateField(const TCreateField& Field) {
  std::string out = Field.FieldName();
  if (!Field.NewFieldName().empty()) out += ">" + Field.NewFieldName();
  // Type 0 means the definition names no type. Otherwise the four numbers are type, subtype,
  // length and decimals: type 1, subtype 0, length 25 and no decimals give "type=1/0/25/0".
  if (Field.DataType() != 0) {
    out += " type=" + std::to_string(Field.DataType()) + "/" + std::to_string(Field.SubType()) +
           "/" + std::to_string(Field.Length()) + "/" + std::to_string(Field.Decimals());
  }
  if (Field.AddField()) out += " add";
  if (Field.RedefineField()) out += " redefine";
  if (Field.DropField()) out += " drop";
  if (Field.OnlyIfExists()) out += " if-exists";
  if (Field.OnlyIfNotExists()) out += " if-not-exists";
  if (Field.AtPos() != 0) out += " at=" + std::to_string(Field.AtPos());
  // The flag tells a clause that set an empty text, printed as desc='', from no clause at all,
  // printed as nothing. A text without its flag is printed too, so a tree where the two disagree
  // shows it. The default, minimum and maximum below work the same way.
  if (Field.DescriptionSet() || !Field.Description().empty()) {
    out += " desc='" + Field.Description() + "'";
  }
  // Three outcomes: "required" when the value is true, "nullable" when a clause set it to false,
  // and nothing when it is false and no clause spoke of it.
  if (Field.RequiredSet() || Field.Required()) out += Field.Required() ? " required" : " nullable";
  if (Field.DefaultValueSet() || !Field.DefaultValue().empty()) {
    out += " default='" + Field.DefaultValue() + "'";
  }
  if (Field.MinimumValueSet() || !Field.MinimumValue().empty()) {
    out += " min='" + Field.MinimumValue() + "'";
  }
  if (Field.MaximumValueSet() || !Field.MaximumValue().empty()) {
    out += " max='" + Field.MaximumValue() + "'";
  }
  // A zero set by a clause still prints, as "charcase=0"; a zero nobody set does not. Compression
  // follows the same rule.
  if (Field.CharCaseSet() || Field.CharCase() != 0) {
    out += " charcase=" + std::to_string(Field.CharCase());
  }
  if (Field.CompressionSet() || Field.Compression() != 0) {
    out += " compress=" + std::to_string(Field.Compression());
  }
  return out;
}

// The values of the definition, maintenance, transfer and transaction statements; a value is
// written when its clause set it or when it differs from the query's default.
inline void PrintDefinitionTo(const TDataQuery& Query, std::string& Out) {
  // Each flag and value brings its own leading space, so parts can be left out without leaving
  // stray separators.
  auto flag = [&](bool Set, const char* Name) {
    if (Set) Out += std::string(" ") + Name;
  };
  // A null list prints nothing, while an empty one prints as "name=[]", so a test can tell the two
  // apart.
  auto list = [&](const char* Name, const zplat::TStringList* List) {
    if (List == nullptr) return;
    Out += std::string(" ") + Name + "=[";
    for (int i = 0; i < List->Count(); ++i) Out += (i > 0 ? ", " : "") + (*List)[i];
    Out += "]";
  };
  flag(Query.OnlyIfExists(), "if-exists");
  flag(Query.OnlyIfNotExists(), "if-not-exists");
  if (!Query.NewResultTableName().empty()) Out += " new-name=" + Query.NewResultTableName();
  if (!Query.ResultIndexName().empty()) Out += " index=" + Query.ResultIndexName();
  if (!Query.ResultFile().empty()) Out += " file=" + Query.ResultFile();
  flag(Query.ResultExclusive(), "exclusive");
  if (Query.Delimiter() != 0) Out += std::string(" delimiter=") + Query.Delimiter();
  flag(Query.Headers(), "headers");
  list("fields", Query.Fields());
  // The formats and the decimal separator are judged by value alone: a statement that spells out
  // the default prints the same as one that leaves it out. If the query's defaults change, these
  // literals must change with them, or every printed query gains the text.
  if (Query.DateFormat() != "yyyy-mm-dd") Out += " date='" + Query.DateFormat() + "'";
  if (Query.TimeFormat() != "hh:mm:ss.zzz ampm") Out += " time='" + Query.TimeFormat() + "'";
  if (Query.DecSeparator() != '.') Out += std::string(" decimal=") + Query.DecSeparator();
  flag(Query.ForceIndexRebuild(), "force-rebuild");
  flag(Query.NoBackups(), "nobackup");
  if (Query.DescriptionSet() || !Query.Description().empty()) {
    Out += " description='" + Query.Description() + "'";
  }
  // Here the flag counts as well: a page size of 4096 prints when a clause gave it and is left out
  // when it is merely the default. The block size and the version numbers below follow suit.
  if (Query.IndexPageSizeSet() || Query.IndexPageSize() != 4096) {
    Out += " page-size=" + std::to_string(Query.IndexPageSize());
  }
  if (Query.BlobBlockSizeSet() || Query.BlobBlockSize() != 512) {
    Out += " blob-size=" + std::to_string(Query.BlobBlockSize());
  }
  if (Query.UserMajorVersionSet() || Query.UserMajorVersion() != 1) {
    Out += " major=" + std::to_string(Query.UserMajorVersion());
  }
  if (Query.UserMinorVersionSet() || Query.UserMinorVersion() != 0) {
    Out += " minor=" + std::to_string(Query.UserMinorVersion());
  }
  // -1 stands for no value, so a last number of 0 is printed.
  if (Query.LastAutoInc() != -1) Out += " last-autoinc=" + std::to_string(Query.LastAutoInc());
  flag(Query.StructureAltered(), "altered");
  // The flag lets a clause that emptied the list show up as "stop-words=[]".
  if (Query.StopWordsSet() || Query.StopWords()->Count() > 0) list("stop-words", Query.StopWords());
  if (Query.SpaceCharsSet() || Query.SpaceChars().any()) {
    Out += " space='" + CharSetToText(Query.SpaceChars()) + "'";
  }
  if (Query.IncludeCharsSet() || Query.IncludeChars().any()) {
    Out += " include='" + CharSetToText(Query.IncludeChars()) + "'";
  }
  if (Query.CreateTextIndex() != nullptr) {
    Out += " text-index=" + PrintCreateIndex(*Query.CreateTextIndex());
  }
  if (!Query.CreateFields().empty()) {
    Out += " cols=[";
    for (const auto& field : Query.CreateFields()) {
      if (&field != &Query.CreateFields().front()) Out += ", ";
      Out += PrintCreateField(*field);
    }
    Out += "]";
  }
  if (!Query.CreateIndexes().empty()) {
    Out += " indexes=[";
    for (const auto& index : Query.CreateIndexes()) {
      if (&index != &Query.CreateIndexes().front()) Out += ", ";
      Out += PrintCreateIndex(*index);
    }
    Out += "]";
  }
  list("tx", Query.TransactionTables());
}

// Appends one query to Out and then calls itself for the nested ones. The order of the parts is
// fixed and expected texts depend on it: kind and statement text, flags, tables, joins and
// clauses, then the definition values, and last the subqueries and merged queries. Parent is the
// query this one should name as its parent, null for the outermost.
inline void PrintQueryTo(const TDataQuery& Query, const TDataQuery* Parent, std::string& Out) {
  // Indexed by QueryType, so the order must follow its numbers: 1 is SELECT, 5 is CREATE, 20 is
  // COMMIT.
  static const char* const KINDS[] = {
      "?",     "SELECT",   "INSERT",       "UPDATE",     "DELETE", "CREATE",   "ALTER",
      "EMPTY", "OPTIMIZE", "EXPORT",       "IMPORT",     "VERIFY", "REPAIR",   "UPGRADE",
      "DROP",  "RENAME",   "CREATE-INDEX", "DROP-INDEX", "START",  "ROLLBACK", "COMMIT"};
  // Indexed by the value of MergeType; the empty first name belongs to a query that is not merged.
  static const char* const MERGES[] = {
      "", "union", "union-all", "intersect", "intersect-all", "except", "except-all"};
  static const char* const JOINS[] = {"cross", "inner", "left", "right"};
  auto flag = [&](bool Set, const char* Name) {
    if (Set) Out += std::string(" ") + Name;
  };
  auto tree = [](const TExpToken* Tokens) { return "(" + ExpTokensToText(Tokens) + ")"; };

  // The bound is the number of names in KINDS and must grow with it; a higher kind prints as its
  // number.
  Out += Query.QueryType() < 21 ? KINDS[Query.QueryType()] : std::to_string(Query.QueryType());
  // A wrong link does not stop the printing; it leaves the mark "!parent" in the text, which then
  // differs from the expected one. A nested query printed on its own through PrintQuery gets the
  // mark too, since null is expected there.
  if (Query.ParentQuery() != Parent) Out += " !parent";
  Out += " \"" + Query.StatementText() + "\"";
  // The name is looked up even when the flag is off, so the index has to be valid for every merge
  // type; the remainder keeps it within the seven names.
  flag(Query.MergeType() != TMergeType::mtNone, MERGES[static_cast<size_t>(Query.MergeType()) % 7]);
  flag(Query.SubSelectType() == TSubSelectType::stSubSelect, "in-select");
  flag(Query.SubSelectType() == TSubSelectType::stInsertSelect, "insert-select");
  flag(Query.UsingParentheses(), "parens");
  flag(Query.IdentityOnly(), "identity");
  flag(Query.DistinctResult(), "distinct");
  flag(Query.SelectAllColumns(), "all-columns");
  flag(Query.JoinedResult(), "joined");
  flag(Query.GroupedResult(), "grouped");
  flag(Query.HavingResult(), "having");
  flag(Query.OrderedResult(), "ordered");
  flag(Query.AutoOrderedResult(), "auto-ordered");
  flag(Query.OrderByCaseInsensitive(), "nocase");
  flag(Query.NoJoinOptimizations(), "nojoinoptimize");
  flag(Query.JoinOptimizeCosts(), "joinoptimizecosts");
  flag(Query.WantLiveResult(), "live");
  // -1 stands for no row limit, so a limit of 0 prints as "top=0".
  if (Query.TopRows() != -1) Out += " top=" + std::to_string(Query.TopRows());
  if (Query.LocaleIDSet()) Out += " locale=" + std::to_string(Query.LocaleID());
  // The password follows the state in quotes, with no space between: encrypted=on'abc' for the
  // password abc.
  if (Query.EncryptedSet()) {
    Out += " encrypted=" + std::string(Query.Encrypted() ? "on" : "off") + "'" +
           Query.EncryptionPassword() + "'";
  }
  if (Query.CommitIntervalSet()) Out += " interval=" + std::to_string(Query.CommitInterval());
  flag(Query.CommitFlush(), "flush");
  if (!Query.ResultTableName().empty()) Out += " into=" + Query.ResultTableName();
  if (!Query.SourceTables().empty()) {
    Out += " tables=[";
    for (const auto& table : Query.SourceTables()) {
      if (&table != &Query.SourceTables().front()) Out += ", ";
      if (!table->DirectoryName().empty()) Out += table->DirectoryName() + "/";
      Out += table->TableName() + " " + table->AliasName() + " #" +
             std::to_string(table->OutputOrder()) + " @" + std::to_string(table->Line()) + ":" +
             std::to_string(table->Column());
      if (table->Exclusive()) Out += " X";
    }
    Out += "]";
  }
  for (const auto& join : Query.JoinExpressions()) {
    // The remainder keeps the index within the four names, and a join whose target table was not
    // resolved prints "?" in place of the alias.
    Out += " join=" + std::string(JOINS[static_cast<size_t>(join->JoinType()) % 4]) + " " +
           (join->TargetTable() != nullptr ? join->TargetTable()->AliasName() : "?") + " " +
           tree(join->JoinTokens());
  }
  if (!Query.ResultFields().empty()) {
    Out += " columns=[";
    for (const auto& field : Query.ResultFields()) {
      if (&field != &Query.ResultFields().front()) Out += ", ";
      // An aggregate over a field prints as the call it is.
      if (field->IsExpression() || field->CalculationType() != TResultCalculation::rcNone) {
        Out += "expr" + tree(field->ExpressionTokens());
      } else {
        if (!field->AliasName().empty()) Out += field->AliasName() + ".";
        Out += field->FieldName();
      }
      // Only a name that was not made up automatically is printed, so "as" marks a column whose
      // name was given.
      if (!field->AutoResultName()) Out += " as " + field->ResultName();
    }
    Out += "]";
  }
  if (Query.WhereExpressionTokens() != nullptr)
    Out += " where=" + tree(Query.WhereExpressionTokens());
  // Shared by the GROUP BY and ORDER BY items, which are of different types but have these members
  // in common. A nonzero FieldNum means a column given by position: 2 prints as "#2", while field
  // SN of alias g prints as "g.SN".
  auto columnItem = [&](const auto& Item) {
    if (Item.FieldNum() != 0) return "#" + std::to_string(Item.FieldNum());
    return (Item.AliasName().empty() ? "" : Item.AliasName() + ".") + Item.FieldName();
  };
  if (!Query.GroupByFields().empty()) {
    Out += " group=[";
    for (const auto& item : Query.GroupByFields()) {
      if (&item != &Query.GroupByFields().front()) Out += ", ";
      Out += columnItem(*item);
    }
    Out += "]";
  }
  // Printed from the expression itself, apart from the "having" flag above, so a tree where the
  // two disagree shows it.
  if (Query.HavingExpressionTokens() != nullptr) {
    Out += " having=" + tree(Query.HavingExpressionTokens());
  }
  if (!Query.OrderByFields().empty()) {
    Out += " order=[";
    for (const auto& item : Query.OrderByFields()) {
      if (&item != &Query.OrderByFields().front()) Out += ", ";
      Out += columnItem(*item) + (item->Descending() ? " desc" : "");
    }
    Out += "]";
  }
  // Target columns and values go out as two separate lists, so a differing number of them stays
  // visible instead of being hidden by pairing.
  if (!Query.UpdateFields().empty()) {
    Out += " set=[";
    for (const auto& field : Query.UpdateFields()) {
      if (&field != &Query.UpdateFields().front()) Out += ", ";
      Out += (field->AliasName().empty() ? "" : field->AliasName() + ".") + field->FieldName();
    }
    Out += "]";
  }
  if (!Query.UpdateValues().empty()) {
    Out += " values=[";
    for (const auto& value : Query.UpdateValues()) {
      if (&value != &Query.UpdateValues().front()) Out += ", ";
      Out += ExpTokensToText(value->ExpressionTokens());
    }
    Out += "]";
  }
  // Called for every kind of query, not just definitions: a SELECT adds nothing here as long as
  // these values keep their defaults.
  PrintDefinitionTo(Query, Out);
  // The braces close around the whole nested text, however deep it goes, so it stays clear which
  // query a part belongs to.
  for (size_t i = 0; i < Query.SubQueryCount(); ++i) {
    Out += " sub{";
    PrintQueryTo(*Query.SubQuery(i), &Query, Out);
    Out += "}";
  }
  for (size_t i = 0; i < Query.MergeQueryCount(); ++i) {
    Out += " merge{";
    // A merged query must name the query it is merged into as its parent, just as a subquery does.
    PrintQueryTo(*Query.MergeQuery(i), &Query, Out);
    Out += "}";
  }
}

// The statement's query and, when there are any, the positions of its "?" markers in order.
inline std::string PrintQuery(const TDataQuery& Query, TQueryStatement& Statement) {
  std::string out;
  // The outermost query must have no parent, hence the null.
  PrintQueryTo(Query, nullptr, out);
  if (!Statement.ConstantParameters().empty()) {
    out += " params=[";
    for (const TExpToken* parameter : Statement.ConstantParameters()) {
      if (parameter != Statement.ConstantParameters().front()) out += ", ";
      out += std::to_string(parameter->Line()) + ":" + std::to_string(parameter->Column());
    }
    out += "]";
  }
  return out;
}

}  // namespace zeltim::test
