/*
 * Words each repair finding and carries it to a cursor: LogRepairFinding passes the finished line
 * to the callback, and the one from CursorRepairLog hands it to DoLog.
 */
#include "engine/storage/records/repair_log.h"

#include "engine/storage/cache/buffer_cursor.h"

namespace zeltim {

TRepairLog CursorRepairLog(TBufferCursor* DataCursor) {
  // The bare pointer is captured, so the cursor must outlive the callback.
  return [DataCursor](const std::string& LogMessage) {
    if (DataCursor != nullptr) DataCursor->DoLog(LogMessage);
  };
}

void LogRepairFinding(const TRepairLog& Log, const std::string& Line, bool VerifyOnly,
                      bool CanBeFixed) {
  // Calling an empty std::function would throw.
  if (!Log) return;
  if (VerifyOnly) {
    Log(Line);
  } else {
    Log(Line + (CanBeFixed ? ", error fixed" : ", error cannot be fixed"));
  }
}

}  // namespace zeltim
