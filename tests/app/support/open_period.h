// A test fixture for the windows of an open period: the main window over a fresh data root
// with one period made and entered, the dialogs answered by script, and helpers to act inside
// a modal window and to keep screenshots.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window/krv_window.h"
#include "platform/ui/dialogs/scripted_dialogs.h"
#include "tests/app/support/register_fixture.h"  // InProgramProcess

namespace korvadin::test {

struct TOpenPeriod {
  // The main window over Root with the period "Dönem" made and entered.
  explicit TOpenPeriod(const std::string& Root);
  ~TOpenPeriod();

  // The texts every dialog showed since the last call, then forgets them.
  std::vector<std::string> Shown();
  // Runs Action under the handlers' guard; Act runs once the next modal window is up.
  static void WithModal(const std::function<void(QWidget*)>& Act,
                        const std::function<void()>& Action);
  // Runs SQL on the period's database through a query of its own.
  void Exec(const std::string& SQL);

  zplat::TScriptedDialogs Dialogs;
  zplat::TDialogServiceOverride Use{Dialogs};
  std::unique_ptr<TKRV> Window;
};

// Saves Window's picture as Name.png among the build's screenshots.
void SaveShot(QWidget& Window, const std::string& Name);

}  // namespace korvadin::test
