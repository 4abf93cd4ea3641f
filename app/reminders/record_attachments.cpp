/*
 * Tells the attachments window, which must already exist, the register and record to show, then
 * runs it modally.
 */
#include "app/reminders/record_attachments.h"

#include "app/attachments/attachments_window.h"

namespace korvadin {

void ShowRecordAttachments(TRegister Register, int32_t master_id) {
  Tgg_dosyalar& window = *gg_dosyalar;
  window.gelen1_giden2 = int32_t(Register);
  window.master_id = master_id;
  window.ShowModal();
}

}  // namespace korvadin
