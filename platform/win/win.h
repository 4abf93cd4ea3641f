// Umbrella header of the Windows behaviour on Linux (code pages, files and locks, locales).
#pragma once

#include "platform/win/code_page.h"
#include "platform/win/code_page_table.h"
#include "platform/win/file_info.h"
#include "platform/win/file_locks.h"
#include "platform/win/file_names.h"
#include "platform/win/locale_case.h"
#include "platform/win/locale_compare.h"
#include "platform/win/locale_ids.h"
#include "platform/win/locale_table.h"
#include "platform/win/locale_text.h"
#include "platform/win/memory_blocks.h"
#include "platform/win/os_file.h"
#include "platform/win/os_file_table.h"
#include "platform/win/os_sync.h"
#include "platform/win/spin_counter.h"
#include "platform/win/system_info.h"
