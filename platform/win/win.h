// Umbrella header of the Windows behaviour on Linux: code pages, files and locks, locales.
#pragma once

#include "platform/win/code_page.h"
#include "platform/win/locale_text.h"
