// The platform's application object as the program makes it: Qt's widgets with Qt's own
// texts (standard buttons, dialogs) translated for the user's locale. The program's own
// texts are Turkish whatever the locale.
#pragma once

#include <QApplication>
#include <memory>

namespace korvadin {

// Argc must outlive the application object, as Qt requires.
std::unique_ptr<QApplication> StartApplication(int& Argc, char** Argv);

}  // namespace korvadin
