// Umbrella header of the cursor layer.
#pragma once

#include "engine/cursor/cursor_callbacks.h"
#include "engine/cursor/data_cursor.h"
