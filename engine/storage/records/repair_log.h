// Where the header repairs of the table files report their findings: one line per problem,
// which the table repair hands to the cursor's log. The forms a line takes when the problem
// was only found, was mended, or cannot be mended.
#pragma once

#include <functional>
#include <string>

namespace zeltim {

class TBufferCursor;

using TRepairLog = std::function<void(const std::string& LogMessage)>;

// Lines to the cursor's DoLog; nothing when DataCursor is nullptr. The table repair passes
// its cursor through the block cache's cursor interface.
TRepairLog CursorRepairLog(TBufferCursor* DataCursor);

// Reports one finding: the line alone when only verifying, else with ", error fixed", or
// with ", error cannot be fixed" when nothing can mend it.
void LogRepairFinding(const TRepairLog& Log, const std::string& Line, bool VerifyOnly,
                      bool CanBeFixed = true);

}  // namespace zeltim
