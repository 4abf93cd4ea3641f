// What the engine asks about files by name: the read-only state (no write permission bit),
// the last-write time as a DOS timestamp, whether a plain file exists, and the names of the
// plain files that match a mask.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zplat {

// 1 when the file has no write permission bit, 0 when it has one; -1 with errno ENOENT when
// the file cannot be examined.
int32_t ReadOnlyStateOf(std::string_view Name);

// The last-write time in local time as a DOS timestamp (date in the high 16 bits, time in the
// low); -1 for a missing name, anything but a plain file, or a time outside 1980 to 2107.
int32_t DOSTimestampOf(std::string_view Name);

// The DOS date and time of a local calendar time; -1 outside the years 1980 to 2107.
int32_t DOSTimestampOfLocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second);

// Whether Name is a plain file (symbolic links followed), whatever its date.
bool IsPlainFile(std::string_view Name);

// The names (without folder, in the engine's code page) of the plain files in the mask's
// folder that match its last component (MatchesFileMask). Names starting with "." are hidden
// files here and left out. The names come sorted ignoring case, as the Windows file system
// lists them.
std::vector<std::string> FindFileNames(std::string_view Mask);

}  // namespace zplat
