// The main window's queries for the attachments of the open period's records.
#include "app/main_window/krv_window.h"
#include "components/query/zeltim_query.h"
#include "platform/db/dataset/data_source.h"

namespace korvadin {

void TKRV::CreateAttachmentQueries() {
  SQL_GGFILES = std::make_unique<zeltim::TZELTIMQuery>();
  SQL_GGFILES->SetDatabaseName("korvadin");
  dSQL_GGFILES = std::make_unique<zplat::TDataSource>();
  dSQL_GGFILES->SetDataSet(SQL_GGFILES.get());
  SQL_INSREC = std::make_unique<zeltim::TZELTIMQuery>();
  SQL_INSREC->SetDatabaseName("korvadin");
}

}  // namespace korvadin
