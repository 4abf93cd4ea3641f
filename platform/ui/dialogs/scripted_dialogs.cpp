/*
 * Plays dialogs from a queue instead of showing them. Each dialog method packs what it was given
 * into a request and passes it to Next, which records it and takes the front answer; the method
 * then turns that answer into its result. Answers are matched by order alone, not by kind, so they
 * must be queued in the order the dialogs will come. Where a dialog edits a caller's variable, any
 * result but mrOk leaves it as it was.
 */
#include "platform/ui/dialogs/scripted_dialogs.h"

#include <QPrinter>

namespace zplat {
namespace {

TDialogRequest NewRequest(const char* Kind, std::string Caption = {}, std::string Text = {}) {
  TDialogRequest Request;
  Request.Kind = Kind;
  Request.Caption = std::move(Caption);
  Request.Text = std::move(Text);
  return Request;
}

}  // namespace

// OkOnly matters only when the queue is empty: an OK-only dialog uses up a queued answer too, so
// one meant for an InputQuery would go to a ShowMessage that comes before it. The request is
// recorded before the check, so Requests also holds the dialog that raised.
TDialogAnswer TScriptedDialogs::Next(TDialogRequest Request, bool OkOnly) {
  const std::string Kind = Request.Kind;
  FRequests.push_back(std::move(Request));
  if (FAnswers.empty()) {
    if (OkOnly) return {};
    throw EUnexpectedDialog("no answer scripted for " + Kind + ": " + FRequests.back().Text);
  }
  TDialogAnswer Answer = std::move(FAnswers.front());
  FAnswers.pop_front();
  return Answer;
}

TModalResult TScriptedDialogs::MessageDlg(const std::string& Text, TMsgDlgType Type,
                                          TMsgDlgButtons Buttons) {
  TDialogRequest Request = NewRequest("MessageDlg", {}, Text);
  Request.Type = Type;
  Request.Buttons = Buttons;
  // Only the exact set mbOK counts as OK-only; any other set of buttons needs a scripted answer.
  return Next(std::move(Request), Buttons == TMsgDlgButtons::mbOK).Result;
}

TModalResult TScriptedDialogs::MessageBox(const std::string& Text, const std::string& Caption,
                                          TMsgDlgButtons Buttons, TMsgBoxIcon Icon,
                                          int DefaultButton) {
  TDialogRequest Request = NewRequest("MessageBox", Caption, Text);
  Request.Buttons = Buttons;
  Request.Icon = Icon;
  Request.DefaultButton = DefaultButton;
  return Next(std::move(Request), Buttons == TMsgDlgButtons::mbOK).Result;
}

void TScriptedDialogs::ShowMessage(const std::string& Text) {
  Next(NewRequest("ShowMessage", ApplicationTitle(), Text), true);
}

bool TScriptedDialogs::InputQuery(const std::string& Caption, const std::string& Prompt,
                                  std::string& Value) {
  TDialogRequest Request = NewRequest("InputQuery", Caption, Prompt);
  Request.File.FileName = Value;  // the proposed text, for tests that check it
  const TDialogAnswer Answer = Next(std::move(Request), false);
  if (Answer.Result != mrOk) return false;
  // At most 255 bytes are taken over: a scripted text of 300 bytes arrives as its first 255.
  Value = Answer.Text.substr(0, 255);
  return true;
}

bool TScriptedDialogs::SelectFolder(const std::string& Caption, std::string& Folder) {
  const TDialogAnswer Answer = Next(NewRequest("SelectFolder", Caption, Folder), false);
  if (Answer.Result != mrOk) return false;
  Folder = Answer.Text;
  return true;
}

bool TScriptedDialogs::RunFile(const char* Kind, TFileDialogOptions& Options) {
  TDialogRequest Request = NewRequest(Kind, Options.Title, Options.FileName);
  Request.File = Options;
  const TDialogAnswer Answer = Next(std::move(Request), false);
  if (Answer.Result != mrOk) return false;
  Options.FileName = Answer.Text;
  if (Answer.FilterIndex > 0) Options.FilterIndex = Answer.FilterIndex;
  return true;
}

bool TScriptedDialogs::OpenFile(TFileDialogOptions& Options) {
  return RunFile("OpenFile", Options);
}

bool TScriptedDialogs::SaveFile(TFileDialogOptions& Options) {
  return RunFile("SaveFile", Options);
}

bool TScriptedDialogs::PrintDialog(QPrinter& Printer) {
  const TDialogAnswer Answer = Next(NewRequest("PrintDialog"), false);
  if (Answer.Result != mrOk) return false;
  // A Text sends the output to a PDF file of that name; without one the printer keeps the output
  // it came with.
  if (!Answer.Text.empty()) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(Answer.Text));
  }
  return true;
}

bool TScriptedDialogs::PrinterSetup(QPrinter&) {
  return Next(NewRequest("PrinterSetup"), false).Result == mrOk;
}

bool TScriptedDialogs::FontDialog(TFontChoice& Font) {
  const TDialogAnswer Answer = Next(NewRequest("FontDialog", {}, Font.Name), false);
  if (Answer.Result != mrOk) return false;
  // Replaces the whole choice, so an answer queued as a bare mrOk sets a default TFontChoice; to
  // pick a font, queue a TDialogAnswer with Font filled in.
  Font = Answer.Font;
  return true;
}

void TScriptedDialogs::ShowText(const std::string& Caption, const std::string& Text) {
  Next(NewRequest("ShowText", Caption, Text), true);
}

}  // namespace zplat
