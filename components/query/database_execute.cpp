// The database component's Execute: SQL run through a query on the database. It lives with
// the query because the database area sits below the query area and cannot build one.
#include <memory>

#include "components/database/zeltim_database.h"
#include "components/query/zeltim_query.h"

namespace zeltim {

int TZELTIMDatabase::Execute(const std::string& SQL, const TZELTIMParams* Params,
                             TZELTIMQuery* Query) {
  Open();
  std::unique_ptr<TZELTIMQuery> own;
  if (Query == nullptr) {
    own = std::make_unique<TZELTIMQuery>();
    Query = own.get();
  }
  Query->Close();
  Query->SetSessionName(FSessionName);
  Query->SetDatabaseName(FDatabaseName);
  Query->SQL().SetText(SQL);
  if (Params != nullptr) Query->Params().Assign(const_cast<TZELTIMParams*>(Params));
  Query->ExecSQL();
  return Query->RowsAffected();
}

}  // namespace zeltim
