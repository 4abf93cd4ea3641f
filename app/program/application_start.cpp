#include "app/program/application_start.h"

#include <QLocale>

#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/language/user_locale.h"

namespace korvadin {

std::unique_ptr<QApplication> StartApplication(int& Argc, char** Argv) {
  auto application = std::make_unique<QApplication>(Argc, Argv);
  QApplication::setApplicationName(QStringLiteral("Korvadin"));
  zplat::SetApplicationTitle("Korvadin");
  // Qt's texts and the platform's follow the user's locale; a locale without a translation
  // keeps them English.
  zplat::ApplyUserLocale(QLocale::system());
  return application;
}

}  // namespace korvadin
