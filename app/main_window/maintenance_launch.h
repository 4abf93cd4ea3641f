// The table maintenance window as the main window opens it: modal, over the tables of the
// data root DataFolder, gone again when it returns.
#pragma once

#include <string>

class QWidget;

namespace korvadin {

void ShowMaintenanceWindow(QWidget* Parent, const std::string& DataFolder);

}  // namespace korvadin
