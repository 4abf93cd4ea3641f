// A dialog service for tests: each dialog takes the next scripted answer and is recorded with
// what it showed. A dialog that only has an OK button is answered OK when nothing is
// scripted; any other dialog without an answer raises, so an unexpected question fails the
// test instead of hanging it.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/dialogs/dialog_service.h"

namespace zplat {

struct TDialogRequest {
  std::string Kind;  // "MessageDlg", "MessageBox", "ShowMessage", "InputQuery", "SelectFolder",
                     // "OpenFile", "SaveFile", "PrintDialog", "PrinterSetup", "FontDialog",
                     // "ShowText"
  std::string Caption;
  std::string Text;  // the message, the prompt or the proposed value
  TMsgDlgType Type = TMsgDlgType::mtCustom;
  TMsgDlgButtons Buttons = TMsgDlgButtons::mbOK;
  TMsgBoxIcon Icon = TMsgBoxIcon::None;
  int DefaultButton = 1;
  TFileDialogOptions File;
};

struct TDialogAnswer {
  TModalResult Result = mrOk;  // message dialogs; the other kinds accept on mrOk
  std::string Text;            // typed text, chosen folder or file; a print dialog's PDF file
  int FilterIndex = 0;         // chosen filter, 0 for the one proposed
  TFontChoice Font;
};

class EUnexpectedDialog : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class TScriptedDialogs : public TDialogService {
 public:
  void Answer(TDialogAnswer Answer) { FAnswers.push_back(std::move(Answer)); }
  void Answer(TModalResult Result) { FAnswers.push_back({Result, {}, 0, {}}); }
  void Answer(std::string Text) { FAnswers.push_back({mrOk, std::move(Text), 0, {}}); }

  const std::vector<TDialogRequest>& Requests() const { return FRequests; }
  size_t Unanswered() const { return FAnswers.size(); }
  void Clear() {
    FRequests.clear();
    FAnswers.clear();
  }

  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type,
                          TMsgDlgButtons Buttons) override;
  TModalResult MessageBox(const std::string& Text, const std::string& Caption,
                          TMsgDlgButtons Buttons, TMsgBoxIcon Icon, int DefaultButton) override;
  void ShowMessage(const std::string& Text) override;
  bool InputQuery(const std::string& Caption, const std::string& Prompt,
                  std::string& Value) override;
  bool SelectFolder(const std::string& Caption, std::string& Folder) override;
  bool OpenFile(TFileDialogOptions& Options) override;
  bool SaveFile(TFileDialogOptions& Options) override;
  bool PrintDialog(QPrinter& Printer) override;
  bool PrinterSetup(QPrinter& Printer) override;
  bool FontDialog(TFontChoice& Font) override;
  void ShowText(const std::string& Caption, const std::string& Text) override;

 private:
  TDialogAnswer Next(TDialogRequest Request, bool OkOnly);
  bool RunFile(const char* Kind, TFileDialogOptions& Options);

  std::deque<TDialogAnswer> FAnswers;
  std::vector<TDialogRequest> FRequests;
};

}  // namespace zplat
