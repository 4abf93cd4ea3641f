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

inline void PrintQueryTo(const TDataQuery& Query, const TDataQuery* Parent, std::string& Out) {
  static const char* const KINDS[] = {"?",      "SELECT", "INSERT", "UPDATE",  "DELETE",
                                      "CREATE", "ALTER",  "EMPTY",  "OPTIMIZE"};
  static const char* const MERGES[] = {
      "", "union", "union-all", "intersect", "intersect-all", "except", "except-all"};
  static const char* const JOINS[] = {"cross", "inner", "left", "right"};
  auto flag = [&](bool Set, const char* Name) {
    if (Set) Out += std::string(" ") + Name;
  };
  auto tree = [](const TExpToken* Tokens) { return "(" + ExpTokensToText(Tokens) + ")"; };

  Out += Query.QueryType() < 9 ? KINDS[Query.QueryType()] : std::to_string(Query.QueryType());
  if (Query.ParentQuery() != Parent) Out += " !parent";
  Out += " \"" + Query.StatementText() + "\"";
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
  if (Query.TopRows() != -1) Out += " top=" + std::to_string(Query.TopRows());
  if (Query.LocaleIDSet()) Out += " locale=" + std::to_string(Query.LocaleID());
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
    Out += " join=" + std::string(JOINS[static_cast<size_t>(join->JoinType()) % 4]) + " " +
           (join->TargetTable() != nullptr ? join->TargetTable()->AliasName() : "?") + " " +
           tree(join->JoinTokens());
  }
  if (!Query.ResultFields().empty()) {
    Out += " columns=[";
    for (const auto& field : Query.ResultFields()) {
      if (&field != &Query.ResultFields().front()) Out += ", ";
      if (field->IsExpression()) {
        Out += "expr" + tree(field->ExpressionTokens());
      } else {
        if (!field->AliasName().empty()) Out += field->AliasName() + ".";
        Out += field->FieldName();
      }
      if (!field->AutoResultName()) Out += " as " + field->ResultName();
    }
    Out += "]";
  }
  if (Query.WhereExpressionTokens() != nullptr)
    Out += " where=" + tree(Query.WhereExpressionTokens());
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
  for (size_t i = 0; i < Query.SubQueryCount(); ++i) {
    Out += " sub{";
    PrintQueryTo(*Query.SubQuery(i), &Query, Out);
    Out += "}";
  }
  for (size_t i = 0; i < Query.MergeQueryCount(); ++i) {
    Out += " merge{";
    PrintQueryTo(*Query.MergeQuery(i), &Query, Out);
    Out += "}";
  }
}

// The statement's query and, when there are any, the positions of its "?" markers in order.
inline std::string PrintQuery(const TDataQuery& Query, TQueryStatement& Statement) {
  std::string out;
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
