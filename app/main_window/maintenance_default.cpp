// Stands in while the program has no maintenance window: the button then does nothing. The
// maintenance window's own definition takes the place of this weak one.
#include "app/main_window/maintenance_launch.h"

namespace korvadin {

__attribute__((weak)) void ShowMaintenanceWindow(QWidget*, const std::string&) {}

}  // namespace korvadin
