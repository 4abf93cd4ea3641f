// Umbrella header of the program's widgets, grid and dialogs on Qt.
#pragma once

#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/dialogs/qt_dialogs.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/grid_layout.h"
#include "platform/ui/grid/grid_model.h"
#include "platform/ui/ini/ini_document.h"
#include "platform/ui/ini/ini_file.h"
#include "platform/ui/record_view/record_view.h"
#include "platform/ui/shell/shell.h"
#include "platform/ui/toolbar/status_bar.h"
#include "platform/ui/toolbar/tool_buttons.h"
