// Preparing a query tree, the queries a query holds first, and a SELECT in its steps: the
// source tables opened, columns and clauses resolved, what an index answers found, and the
// result made ready, live on the source cursor or canned in a result table of its own.
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/verify/expression_verifier.h"
#include "engine/sql/query/data_query.h"
#include "engine/sql/query/query_statement.h"
#include "engine/storage/os/os_services.h"

namespace zeltim {

namespace {

// A key holds 128 fields; the result table's primary index adds the record identifier to
// the items of ORDER BY and GROUP BY.
constexpr size_t MAX_KEY_CLAUSE_ITEMS = 127;

template <typename TItem>
void CheckKeyClauseItems(TExpressionVerifier& Verifier,
                         const std::vector<std::unique_ptr<TItem>>& Items,
                         const std::string& Clause) {
  if (Items.size() <= MAX_KEY_CLAUSE_ITEMS) return;
  const TExpToken* token = Items[MAX_KEY_CLAUSE_ITEMS]->ExpressionTokens();
  Verifier.GeneralError(token != nullptr ? token->Line() : 0,
                        token != nullptr ? token->Column() : 0,
                        "Maximum number of " + Clause + " columns (" +
                            std::to_string(MAX_KEY_CLAUSE_ITEMS) + ") exceeded");
}

}  // namespace

void TDataQuery::PrepareQuery() {
  for (const auto& subQuery : FSubQueries) subQuery->PrepareQuery();
  for (const auto& mergeQuery : FMergeQueries) mergeQuery->PrepareQuery();
  // The transaction statements need nothing.
  if (FQueryType == qtSelect) {
    if (FSubSelectType == TSubSelectType::stSubSelect) InstallSubSelectHook();
    PrepareSelect();
  } else if (FQueryType == qtInsert) {
    PrepareInsert();
  } else if (FQueryType == qtUpdate) {
    PrepareUpdate();
  } else if (FQueryType == qtDelete) {
    PrepareDelete();
  } else if (FQueryType >= qtCreateTable && FQueryType <= qtDropIndex) {
    PrepareDefinitionKind();
  }
}

bool TDataQuery::AllowUnknownTypes() const {
  // A parameter's type is known only once a value is bound.
  return !FQueryStatement->ConstantParameters().empty();
}

void TDataQuery::PrepareSelect() {
  TExpressionVerifier& verifier = FQueryStatement->ExpressionVerifier();
  if (FIdentityOnly) {
    PrepareResultDirectory();
    CreateResultTable();
    return;
  }
  if (FDistinctResult && FGroupedResult) FDistinctResult = false;
  CheckKeyClauseItems(verifier, FGroupByFields, "GROUP BY");
  CheckKeyClauseItems(verifier, FOrderByFields, "ORDER BY");
  OpenSourceTables();
  ResolveSelectColumns();
  if (!FGroupedResult) {
    if (TExpToken* having = FHavingExpressionTokens.Get()) {
      verifier.GeneralError(having,
                            "A GROUP BY clause must exist in order to use the HAVING clause");
    }
    if (FContainsCalcFields && !FContainsNonCalcFields) {
      FSingleRowResult = true;
      FGroupedResult = true;
    }
    FSimpleFunctionResult = AnswerFromIndex();
  }
  if (!FOrderByFields.empty()) ResolveOrderByColumns();
  OrderByMatchesIndex();
  if (CanUseLiveResult()) {
    PrepareLiveResult();
  } else {
    PrepareCannedResult();
  }
}

void TDataQuery::PrepareCannedResult() {
  FLiveResult = false;
  FInPlaceResult = false;
  InitializeRecordBuffers();
  const bool allowUnknown = AllowUnknownTypes();
  PrepareJoinsAndWhere(allowUnknown);
  // Without a limit the result table's own primary index gives the order; with one the
  // rows are read in the driver's index order so that the first ones are those kept.
  if (FTopRows < 0 && FMaxNumOfRows < 0) {
    FOrderByExistingIndex = false;
  } else {
    OrderByMatchesIndex();
  }
  ResolveHavingClause();
  if (FGroupedResult && !FSingleRowResult) {
    ResolveGroupByColumns();
  } else if (FDistinctResult) {
    CheckDistinctColumns();
  }
  {
    // The free name found for a temporary result and the files made for the result: one reading
    // of the folder serves every search for their names in another case.
    const TFolderListingScope listing;
    PrepareResultDirectory();
    CreateResultTable();
  }
  OpenExtraTables();
}

}  // namespace zeltim
