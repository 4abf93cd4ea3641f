// Which tables an expression reads: the table lists of the join planning, their merge, and the
// test for a condition that links two tables.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/fold/tree_reshaping.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/join.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// Turns expression trees into table lists, written as alias names separated by semicolons, and
// decides from those lists how conditions relate to tables. GetExpressionTables walks a tree and
// combines the lists of its operands through MergeTableLists, which also reports when neither list
// covers the other. ContainsJoinCondition uses that report to tell whether two operands read
// different tables. The walk is not read-only: a column without a data source is bound to its
// table on the way. The last two methods work beside this, one extending the WHERE tree and the
// other climbing the joins above a table.
bool IsComparisonToken(const TExpToken* Node) {
  return (Node->TokenType() == etBINARY || Node->TokenType() == etCOMPARE) &&
         Node->TokenOperator() >= eoEQ && Node->TokenOperator() <= eoLE;
}

// Correlation names compare without regard to case.
bool NameBefore(const std::string& A, const std::string& B) {
  // The sort in SplitSorted and the search in Includes must share this ordering, because
  // std::includes gives meaningful answers only on ranges sorted by the comparison it is given.
  return zplat::CompareNoCase(A, B) < 0;
}

// Yields the names in order with duplicates in any spelling dropped: "b;A;B" becomes two names,
// one for a and one for b. An empty list yields one empty name, so MergeTableLists deals with
// empty lists before it calls this.
std::vector<std::string> SplitSorted(const std::string& List) {
  std::vector<std::string> names;
  size_t start = 0;
  for (;;) {
    const size_t next = List.find(';', start);
    // At the last name next is npos, and npos - start is still a count past the end of the string,
    // so substr takes the rest.
    names.push_back(List.substr(start, next - start));
    if (next == std::string::npos) break;
    start = next + 1;
  }
  std::sort(names.begin(), names.end(), NameBefore);
  // std::unique drops only neighbours that are equal, which is why the sort has to come first and
  // has to ignore case as well.
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::string& A, const std::string& B) {
                            return zplat::CompareNoCase(A, B) == 0;
                          }),
              names.end());
  return names;
}

bool Includes(const std::vector<std::string>& Larger, const std::vector<std::string>& Smaller) {
  return std::includes(Larger.begin(), Larger.end(), Smaller.begin(), Smaller.end(), NameBefore);
}

}  // namespace

// The result is the list that covers the other one: "a;b" with "B" gives "a;b". CannotCombine
// becomes true when neither covers the other, and it is reset on entry, so a caller merging
// several lists must collect the flag itself.
std::string TDataQuery::MergeTableLists(const std::string& List1, const std::string& List2,
                                        bool& CannotCombine) {
  CannotCombine = false;
  if (List1.empty()) return List2;
  if (List2.empty()) return List1;
  if (List1.find(';') == std::string::npos && List2.find(';') == std::string::npos) {
    if (zplat::CompareNoCase(List1, List2) == 0) return List1;
    CannotCombine = true;
    // Two different single names are still returned as a pair, "a" and "b" giving "a;b", although
    // the flag is set. With longer lists, such as "a;b" and "c", the flag comes with an empty
    // string instead.
    return List1 + ";" + List2;
  }
  const std::vector<std::string> names1 = SplitSorted(List1);
  const std::vector<std::string> names2 = SplitSorted(List2);
  if (Includes(names1, names2)) return List1;
  if (Includes(names2, names1)) return List2;
  CannotCombine = true;
  return "";
}

// MixesTables tells the caller that the expression draws on different tables in some way other
// than a plain column comparison. A null expression, a constant and a tuple read no table and
// leave the flag false.
std::string TDataQuery::GetExpressionTables(TExpToken* Expression, bool& MixesTables) {
  MixesTables = false;
  if (Expression == nullptr) return "";
  switch (Expression->TokenType()) {
    case etFIELD: {
      // A column of another query (an IN sub-select's column) reads none of this query's
      // tables.
      if (Expression->SourceObject() != nullptr &&
          FromSourceObject(Expression->SourceObject()) != this) {
        return "";
      }
      // The table found is stored in the token together with its field number and alias, so later
      // visits skip the search. If no table is found, the alias as written stands in for the table
      // name.
      if (Expression->DataSource() == nullptr) {
        uint16_t fieldNum = 0;
        TSourceTable* table =
            FindSourceTable(Expression->SourceAlias(), Expression->FieldName(), fieldNum, false);
        if (table == nullptr) return Expression->SourceAlias();
        Expression->SetDataSource(table);
        Expression->SetFieldNumber(fieldNum);
        Expression->SetSourceAlias(table->AliasName());
      }
      const TSourceTable* table = TSourceTable::Of(Expression);
      return table != nullptr ? table->AliasName() : Expression->SourceAlias();
    }
    case etCONST:
    case etNULL:
    case etTUPLE:
      return "";
    case etUNARY:
      return GetExpressionTables(Expression->LeftExpToken(), MixesTables);
    case etBINARY:
    case etCOMPARE: {
      bool leftMixes = false;
      bool rightMixes = false;
      const std::string left = GetExpressionTables(Expression->LeftExpToken(), leftMixes);
      const std::string right = GetExpressionTables(Expression->RightExpToken(), rightMixes);
      bool cannot = false;
      const std::string merged = MergeTableLists(left, right, cannot);
      // A comparison with columns on both sides may link two tables without counting as a mixture:
      // a.x = b.y gives "a;b" with the flag false, while a.x + b.y gives "a;b" with the flag true.
      // A mixture inside either operand is still passed up.
      const bool bothColumns = IsComparisonToken(Expression) &&
                               ContainsFieldToken(Expression->LeftExpToken()) &&
                               ContainsFieldToken(Expression->RightExpToken());
      MixesTables = leftMixes || rightMixes || (!bothColumns && cannot);
      return merged;
    }
    case etEXTBINARY:
    case etFUNC: {
      const TExpOperator op = Expression->TokenOperator();
      std::string merged;
      for (TExpToken* argument : Expression->ArgumentExpTokens()) {
        bool argumentMixes = false;
        const std::string list = GetExpressionTables(argument, argumentMixes);
        bool cannot = false;
        merged = MergeTableLists(merged, list, cannot);
        // The flag is only ever raised in this loop, since each merge resets its own report and a
        // later argument must not hide an earlier clash.
        if (cannot || argumentMixes) MixesTables = true;
      }
      // These two operators count as mixing whatever their arguments read.
      if (op == eoSUBIN || op == eoNOTSUBIN) MixesTables = true;
      return merged;
    }
  }
  return "";
}

// Looks through NOT, AND and OR for a comparison, or one of the listed multi-operand tests, whose
// operands read different tables. One such condition anywhere below is enough, even under OR.
bool TDataQuery::ContainsJoinCondition(TExpToken* Expression) {
  if (Expression == nullptr) return false;
  auto differentTables = [this](TExpToken* First, TExpToken* Second) {
    if (!ContainsFieldToken(First) || !ContainsFieldToken(Second)) return false;
    bool mixes = false;
    const std::string list1 = GetExpressionTables(First, mixes);
    const std::string list2 = GetExpressionTables(Second, mixes);
    bool cannot = false;
    MergeTableLists(list1, list2, cannot);
    // The merged list is of no interest here, only whether the lists clash. For a.x + b.y = b.z
    // the lists are "a;b" and "b"; the first covers the second, so this is not a join condition.
    return cannot;
  };
  const TExpOperator op = Expression->TokenOperator();
  if (IsComparisonToken(Expression)) {
    return differentTables(Expression->LeftExpToken(), Expression->RightExpToken());
  }
  if (Expression->TokenType() == etUNARY && op == eoNOT) {
    return ContainsJoinCondition(Expression->LeftExpToken());
  }
  if (Expression->TokenType() == etBINARY && (op == eoAND || op == eoOR)) {
    return ContainsJoinCondition(Expression->LeftExpToken()) ||
           ContainsJoinCondition(Expression->RightExpToken());
  }
  if (Expression->TokenType() == etEXTBINARY &&
      (op == eoLIKE || op == eoNOTLIKE || op == eoIN || op == eoNOTIN || op == eoBETWEEN ||
       op == eoNOTBETWEEN)) {
    const std::vector<TExpToken*>& arguments = Expression->ArgumentExpTokens();
    if (arguments.empty()) return false;
    // The first argument is tested against each later one: with the arguments a.x, 1 and b.y, the
    // constant fails the column test and b.y at i = 2 gives true.
    for (size_t i = 1; i < arguments.size(); ++i) {
      if (arguments[i] != nullptr && differentTables(arguments[0], arguments[i])) return true;
    }
  }
  return false;
}

void TDataQuery::AddWhereExpressionTokens(TExpToken* Condition) {
  if (Condition == nullptr) return;
  // The condition may still point to a parent in the tree it came from, so that link is cleared
  // before it gets a new place.
  Condition->SetUpperExpToken(nullptr);
  // The existing tree is taken out of its holder, combined with the condition and then put back,
  // so that the holder ends up with the new root.
  TExpToken* tree = FWhereExpressionTokens.Release();
  AndExpTokens(tree, Condition);
  FWhereExpressionTokens.Set(tree);
  FHasWhereExpression = true;
}

// Tells whether the table hangs below a join of the given type, reached through inner joins alone.
// With a left outer joined to b and b inner joined to c, asking about c for a left outer join
// climbs from c to b, finds the outer join there and returns true.
bool TDataQuery::IsUnderJoinType(TJoinType JoinType, const TSourceTable* Table) const {
  const TSourceTable* table = Table;
  // Upwards through the joins that lead to the table; a tree has no cycle, but a bound keeps a
  // malformed one from looping.
  for (size_t guard = 0; table != nullptr && guard <= FSourceTables.size(); ++guard) {
    const TJoin* parent = nullptr;
    for (const auto& source : FSourceTables) {
      for (const auto& join : source->Joins()) {
        if (join->TargetTable() == table) parent = join.get();
      }
    }
    if (parent == nullptr) return false;
    if (parent->JoinType() == JoinType) return true;
    // A join of another kind ends the climb, so an outer join further up is not reported through
    // it.
    if (parent->JoinType() != TJoinType::jtInner) return false;
    table = parent->SourceTable();
  }
  return false;
}

}  // namespace zeltim
