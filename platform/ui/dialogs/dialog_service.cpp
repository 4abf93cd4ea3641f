/*
 * Routes the dialog shortcuts to one replaceable service, held as a pointer that starts at the Qt
 * implementation. Each shortcut asks Dialogs() anew, so an override takes effect from the next
 * call.
 */
#include "platform/ui/dialogs/dialog_service.h"

#include "platform/ui/dialogs/qt_dialogs.h"
#include "platform/ui/language/ui_texts.h"

namespace zplat {
namespace {

// Returns the pointer itself by reference, so the override guard can swap it.
TDialogService*& Current() {
  static TQtDialogs QtDialogs;
  static TDialogService* Service = &QtDialogs;
  return Service;
}

std::string& Title() {
  static std::string Value = "Korvadin";
  return Value;
}

}  // namespace

TDialogService& Dialogs() { return *Current(); }

// Service is not owned and must outlive the guard. Nested guards must end in reverse order, as
// each puts back the pointer it found.
TDialogServiceOverride::TDialogServiceOverride(TDialogService& Service) : FPrevious(Current()) {
  Current() = &Service;
}
TDialogServiceOverride::~TDialogServiceOverride() { Current() = FPrevious; }

const std::string& ApplicationTitle() { return Title(); }
void SetApplicationTitle(std::string Value) { Title() = std::move(Value); }

TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return Dialogs().MessageDlg(Text, Type, Buttons);
}

void ShowMessage(const std::string& Text) { Dialogs().ShowMessage(Text); }

std::string InputBox(const std::string& Caption, const std::string& Prompt,
                     const std::string& Default) {
  std::string Value = Default;
  // A cancelled box and an unchanged default give the same answer; InputQuery tells them apart.
  return Dialogs().InputQuery(Caption, Prompt, Value) ? Value : Default;
}

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  return Dialogs().InputQuery(Caption, Prompt, Value);
}

void ShowErrorBox(const std::string& Text) {
  Dialogs().MessageBox(UiMessage(Text), ApplicationTitle(), TMsgDlgButtons::mbOK,
                       TMsgBoxIcon::Error, 1);
}

}  // namespace zplat
