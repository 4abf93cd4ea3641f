// What the program asks of the desktop: opening a file or address with its program (through
// the desktop's opener, xdg-open), starting a program, copying a file without replacing one,
// placing a window, the installed fonts.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace zplat {

// A local path (absolute or relative) or an address with a scheme ("https://...",
// "mailto:..."), handed to the desktop's opener (xdg-open), which is not waited for. OnFailure
// runs when nothing opened it: at once when no opener could be started (none on the PATH), or
// from the event loop when the opener ends in failure (an exit status other than 0, as for a
// file type the desktop has no program for, or killed).
void ShellOpen(const std::string& FileOrAddress, std::function<void()> OnFailure);
// ShellOpen with a warning, on failure, that names the file or address, so the user can open
// it another way.
void OpenForUser(const std::string& FileOrAddress);
// Waits until every opener started so far has ended and its failure, if any, has been handled.
void WaitForOpeners();
// Starts Program with Arguments in Folder (the current folder when empty) without waiting;
// false when it cannot be started, for example when it is missing.
bool StartProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                  const std::string& Folder);
// Copies Source to Target, never replacing an existing Target; a copy that fails midway is
// removed. False with errno set on failure (EEXIST when Target exists).
bool CopyFileNoReplace(const std::string& Source, const std::string& Target);
void MoveWindow(QWidget& Window, int Left, int Top, int Width, int Height);
// Hands Window's top-level window to the window manager's move, as a press on its caption
// does; the move follows the mouse until the button is released. Nothing where the platform
// has no such move.
void StartWindowMove(QWidget& Window);
// The font families the screen offers, sorted.
std::vector<std::string> ScreenFontFamilies();

// While one exists, ShellOpen, StartProgram and StartWindowMove only note what they were asked
// and answer Answer (a ShellOpen answered false runs its OnFailure at once), so tests see what
// the program would open, start or move without anything happening.
struct TShellRequest {
  std::string Verb;    // "open", "start" or "move"
  std::string Target;  // for "move", the window's object name
  std::vector<std::string> Arguments;
  std::string Folder;
  bool operator==(const TShellRequest&) const = default;
};
class TShellRecorder {
 public:
  TShellRecorder();
  ~TShellRecorder();
  TShellRecorder(const TShellRecorder&) = delete;
  TShellRecorder& operator=(const TShellRecorder&) = delete;

  std::vector<TShellRequest> Requests;
  bool Answer = true;

 private:
  TShellRecorder* FPrevious;
};

}  // namespace zplat
