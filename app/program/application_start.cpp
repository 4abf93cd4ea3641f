#include "app/program/application_start.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/ui/dialogs/dialog_service.h"

namespace korvadin {

std::unique_ptr<QApplication> StartApplication(int& Argc, char** Argv) {
  auto application = std::make_unique<QApplication>(Argc, Argv);
  QApplication::setApplicationName(QStringLiteral("Korvadin"));
  zplat::SetApplicationTitle("Korvadin");
  // Owned by the application, so it lives exactly as long; a locale without a translation
  // keeps Qt's English texts.
  auto* translator = new QTranslator(application.get());
  if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translator);
  return application;
}

}  // namespace korvadin
