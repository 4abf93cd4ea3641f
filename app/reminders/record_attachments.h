// The one way the reminder window opens the attachments of a register record: the
// attachments window shown modally for that record.
#pragma once

#include <cstdint>

#include "app/data/data_layout.h"

namespace korvadin {

// Shows the attachments of record master_id of Register modally.
void ShowRecordAttachments(TRegister Register, int32_t master_id);

}  // namespace korvadin
