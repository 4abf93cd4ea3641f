// Umbrella header of cursors and table maintenance.
#pragma once

#include "engine/cursor/core/cursor_change_undo.h"
#include "engine/cursor/core/cursor_filter.h"
#include "engine/cursor/core/cursor_lock_guards.h"
#include "engine/cursor/core/cursor_navigation_tree.h"
#include "engine/cursor/core/cursor_text_word_keys.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/index_slot_access.h"
#include "engine/cursor/legacy/old_data_header.h"
#include "engine/cursor/maintenance/definition_names.h"
#include "engine/cursor/maintenance/full_text_params_stream.h"
#include "engine/cursor/maintenance/index_key_checks.h"
#include "engine/cursor/maintenance/index_page_walk.h"
#include "engine/cursor/maintenance/table_repair.h"
#include "engine/cursor/records/field_text_values.h"
