#include "app/reminders/record_attachments.h"

namespace korvadin {

void ShowRecordAttachments(TRegister, int32_t) {
  // The attachments window is wired in here once the program has it.
}

}  // namespace korvadin
