// The data source of the attachment list, which the attachments window's grid shows.
#include "app/main_window/krv_window.h"
#include "components/query/zeltim_query.h"
#include "platform/db/dataset/data_source.h"

namespace korvadin {

void TKRV::CreateAttachmentSource() {
  dSQL_GGFILES = std::make_unique<zplat::TDataSource>();
  dSQL_GGFILES->SetDataSet(SQL_GGFILES.get());
}

}  // namespace korvadin
