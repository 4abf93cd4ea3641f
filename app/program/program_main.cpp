#include "app/program/program_main.h"

#include <exception>
#include <string>

#include "app/dates/program_dates.h"
#include "app/program/application_start.h"
#include "app/program/program_forms.h"
#include "app/settings/data_root.h"
#include "app/settings/program_values.h"
#include "components/engine/components_unit.h"
#include "platform/ui/dialogs/dialog_service.h"

namespace korvadin {

namespace {

// The dataset components' unit: started before anything else, shut down after the forms and
// the application object are gone, on every way out.
class TComponentsUnit {
 public:
  TComponentsUnit() { zeltim::InitializeZELTIMComponents(); }
  ~TComponentsUnit() { zeltim::FinalizeZELTIMComponents(); }
  TComponentsUnit(const TComponentsUnit&) = delete;
  TComponentsUnit& operator=(const TComponentsUnit&) = delete;
};

// The settings unit's end step.
class TProgramValuesUnit {
 public:
  TProgramValuesUnit() = default;
  ~TProgramValuesUnit() { ClearProgramValues(); }
  TProgramValuesUnit(const TProgramValuesUnit&) = delete;
  TProgramValuesUnit& operator=(const TProgramValuesUnit&) = delete;
};

int RunProgram(int& Argc, char** Argv) {
  std::unique_ptr<QApplication> application = StartApplication(Argc, Argv);
  ApplyProgramDateFormat();

  const std::string root = DataRootFromEnvironment();
  std::string error;
  if (!PrepareDataRoot(root, error)) {
    zplat::MessageDlg(error, zplat::TMsgDlgType::mtError, zplat::TMsgDlgButtons::mbOK);
    return 1;
  }
  program_folder = root;
  load_backup_settings();

  int exit_code = 0;
  {
    TProgramForms forms;
    try {
      forms.CreateForms();
      // Without a main window there is nothing to wait for, as with the platform's own loop.
      if (QWidget* main_window = forms.MainWindow()) {
        main_window->show();
        exit_code = QApplication::exec();
      }
    } catch (const std::exception& e) {
      zplat::ShowErrorBox(e.what());
      exit_code = 1;
    }
  }
  return exit_code;
}

}  // namespace

int ProgramMain(int Argc, char** Argv) {
  TComponentsUnit components;
  TProgramValuesUnit values;
  return RunProgram(Argc, Argv);
}

}  // namespace korvadin
