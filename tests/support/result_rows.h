// The rows of an engine cursor as the SQL and event tests write them: the visible columns
// joined by "|", "N" for NULL, numbers as plain decimal texts, BLOBs as their bytes.
#pragma once

#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"

namespace zeltim::test {

// The shortest text that reads back as Value, whatever the C library's locale.
std::string ResultFloatText(double Value);

// Every row of Cursor in its order, from the first.
std::vector<std::string> ResultRows(TDataCursor& Cursor);

}  // namespace zeltim::test
