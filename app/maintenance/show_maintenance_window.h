// How the main window opens table maintenance: the window made for the data root, shown
// modally and freed again.
#pragma once

class QWidget;

namespace korvadin {

// Sets data_folder to the data root, then makes the maintenance window over Parent, shows it
// modally and frees it. The caller closes its own tables first and opens them again after.
void ShowMaintenanceWindow(QWidget* Parent);

}  // namespace korvadin
