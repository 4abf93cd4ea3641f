/*
 * Passes the data root through the global data_folder, set before exec because the window scans it
 * on being shown.
 */
#include "app/maintenance/show_maintenance_window.h"

#include <memory>

#include "app/maintenance/maintenance_window.h"
#include "app/settings/program_values.h"

namespace korvadin {

void ShowMaintenanceWindow(QWidget* Parent) {
  data_folder = program_folder;
  auto window = std::make_unique<Tzeltim_bakimformu>(Parent);
  window->exec();
}

}  // namespace korvadin
