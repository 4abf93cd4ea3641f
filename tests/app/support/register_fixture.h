// The program as a test drives it: a child process with its application object and the
// components started, a fresh data root, the forms made as the program makes them, a period
// made and entered through the start page's buttons, every dialog answered by a script and
// recorded, and helpers to press buttons and keys, answer the next modal window and keep
// screenshots.
#pragma once

#include <QDialog>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window/krv_window.h"
#include "app/program/program_forms.h"
#include "platform/ui/dialogs/scripted_dialogs.h"

class QAbstractButton;
class QWidget;

namespace korvadin::test {

// What a child process runs: an application object (offscreen) under the locale Locale (the
// platform's texts, Qt's translation and the time format follow it; en_US when none is
// given) and the components started, then Body over the data root Root (made when missing);
// 1 when the body failed a test.
int RunAsProgram(const std::string& Root, const char* Locale,
                 const std::function<void(const std::string& Root)>& Body);
int RunAsProgram(const std::string& Root, const std::function<void(const std::string& Root)>& Body);
// Body in a child process as RunAsProgram runs it; the child's failures fail the test.
void InProgramProcess(const std::string& Root, const char* Locale,
                      const std::function<void(const std::string& Root)>& Body);
void InProgramProcess(const std::string& Root,
                      const std::function<void(const std::string& Root)>& Body);
// The same over a fresh data root in a temporary folder whose path has blanks and Turkish
// letters.
void InProgramProcess(const std::function<void(const std::string& Root)>& Body);

class TRegisterProgram {
 public:
  // The forms over Root; with a period name, that period is made and entered.
  explicit TRegisterProgram(const std::string& Root, const std::string& Period = "Dönem 2026");
  ~TRegisterProgram();
  TRegisterProgram(const TRegisterProgram&) = delete;
  TRegisterProgram& operator=(const TRegisterProgram&) = delete;

  TKRV& Window() const { return *FWindow; }
  // The texts the dialogs showed since the last call, error boxes included; cleared.
  std::vector<std::string> Shown();
  // What was asked since the last Shown, with captions, buttons and icons.
  const std::vector<zplat::TDialogRequest>& Requests() const { return Dialogs.Requests(); }

  // Runs Action under the program's handler guard; Act is run on the next modal dialog as
  // soon as it shows (it must close it).
  void WithModal(const std::function<void(QDialog*)>& Act, const std::function<void()>& Action);
  // Clicks Button as the user does, with the events that follow handled.
  void Click(QAbstractButton* Button);
  // Clicks Button and runs Act on the modal dialog it opens.
  void ClickModal(QAbstractButton* Button, const std::function<void(QDialog*)>& Act);
  // Sends a key press to Target (when none, the focused control of the window in front,
  // else of the main window), through the application as typing would.
  void Key(int Key, QWidget* Target = nullptr, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);

  // The start page: makes, selects and enters periods, leaves the open one.
  void MakePeriod(const std::string& Name);
  void EnterPeriod(const std::string& Name);
  void Leave();
  // Panel 0 of the status bar: the record-count text.
  std::string CountText() const;
  // The open period's folder with "/".
  std::string PeriodFolder() const { return Window().fullPath_; }

  // "Yeni", the given fields set as typed (field name, text), then "Kaydet"; on the shown
  // register.
  void AddRecord(const std::vector<std::pair<std::string, std::string>>& Values = {});
  // The serial numbers of the shown register in table order.
  std::vector<double> SerialNumbers();

  // Grabs Widget (the main window when none) into <screenshots>/<Name>.png.
  void Screenshot(const std::string& Name, QWidget* Widget = nullptr);

  zplat::TScriptedDialogs Dialogs;

 private:
  zplat::TDialogServiceOverride FUse{Dialogs};
  std::unique_ptr<TProgramForms> FForms;
  TKRV* FWindow = nullptr;
};

// Grabs Widget into <screenshots>/<Name>.png, kept as a build artefact for a person to see.
void SaveScreenshot(QWidget& Widget, const std::string& Name);

// Two processes meet: makes the file Mine, then waits until the file Other exists (two
// minutes at most), so that both go on from the same point.
void MeetAt(const std::string& Mine, const std::string& Other);

// Runs SQL in Folder (ending in "/") through a query of its own.
void ExecIn(const std::string& Folder, const std::string& SQL);

}  // namespace korvadin::test
