// The platform's application object as the program makes it: Qt's own texts (standard
// buttons, dialogs), the platform's texts and the process's time format follow the user's
// locale. The program's own texts are Turkish whatever the locale.
#pragma once

#include <QApplication>
#include <memory>

namespace korvadin {

// Argc must outlive the application object, as Qt requires.
std::unique_ptr<QApplication> StartApplication(int& Argc, char** Argv);

}  // namespace korvadin
