// The program's main block: start-up in its fixed order, the message loop, and the way back
// down (forms freed, then the dataset components shut down).
#pragma once

namespace korvadin {

// The process's exit code: 0 after a normal end, 1 when start-up could not go on (a data
// root that cannot be used); the reason has been shown in a message box.
int ProgramMain(int Argc, char** Argv);

}  // namespace korvadin
