// The register page's doors to other windows: the search dialog and the attachments of the
// current record. Each is filled in by the window it opens.
#include "app/main_window/krv_window.h"

namespace korvadin {

void TKRV::RzToolbarButton11Click() {}

void TKRV::BtnAttachFilesClick() {}

void TKRV::WWGELENURLOpen() {}

void TKRV::WWGIDENURLOpen() {}

}  // namespace korvadin
