// The one service every dialog of the program goes through: message dialogs, message boxes,
// input boxes, folder, file, print and font pickers, and a window showing a plain text. The program
// uses the Qt one; tests put a scripted one in its place that answers as told and records what was
// asked.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QPrinter;

namespace zplat {

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };
enum class TMsgBoxIcon { None, Warning, Error, Information, Question };

struct TFileDialogOptions {
  std::string Title;
  // Pairs of description and masks, all joined by "|": "Word|*.doc;*.rtf|Tüm Dosyalar|*.*".
  std::string Filter;
  int FilterIndex = 1;  // the chosen pair, from 1; set to the one picked
  std::string InitialDir;
  std::string FileName;    // proposed name in, chosen name out
  std::string DefaultExt;  // added, with a ".", to a name typed without an extension
  bool MustExist = false;
};

struct TFontChoice {
  std::string Name;
  int Size = 10;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

class TDialogService {
 public:
  virtual ~TDialogService() = default;

  // Captioned by type ("Warning", "Error", "Information", "Confirm", in the platform's
  // language; a custom one by the application title). Escape and the close box answer mrCancel
  // where there is a Cancel button, else mrNo, else mrOk.
  virtual TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type,
                                  TMsgDlgButtons Buttons) = 0;
  // The system message box: DefaultButton 1 or 2 picks the first or second button.
  virtual TModalResult MessageBox(const std::string& Text, const std::string& Caption,
                                  TMsgDlgButtons Buttons, TMsgBoxIcon Icon, int DefaultButton) = 0;
  // Text with an OK button, captioned by the application title.
  virtual void ShowMessage(const std::string& Text) = 0;
  // An edit of at most 255 characters holding Value; true and the text typed on OK.
  virtual bool InputQuery(const std::string& Caption, const std::string& Prompt,
                          std::string& Value) = 0;
  // True and the folder chosen (without a trailing "/") on OK.
  virtual bool SelectFolder(const std::string& Caption, std::string& Folder) = 0;
  virtual bool OpenFile(TFileDialogOptions& Options) = 0;
  virtual bool SaveFile(TFileDialogOptions& Options) = 0;
  virtual bool PrintDialog(QPrinter& Printer) = 0;
  virtual bool PrinterSetup(QPrinter& Printer) = 0;
  virtual bool FontDialog(TFontChoice& Font) = 0;
  // A plain text for the user to read (and copy), in a window of its own until closed.
  virtual void ShowText(const std::string& Caption, const std::string& Text) = 0;
};

// The service in use (the Qt one unless replaced).
TDialogService& Dialogs();
// Puts Service in place of the one in use for the guard's lifetime.
class TDialogServiceOverride {
 public:
  explicit TDialogServiceOverride(TDialogService& Service);
  ~TDialogServiceOverride();
  TDialogServiceOverride(const TDialogServiceOverride&) = delete;
  TDialogServiceOverride& operator=(const TDialogServiceOverride&) = delete;

 private:
  TDialogService* FPrevious;
};

// The title message boxes and the error box carry; the program sets it at start-up.
const std::string& ApplicationTitle();
void SetApplicationTitle(std::string Title);

// The usual shortcuts over Dialogs().
TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons);
void ShowMessage(const std::string& Text);
// Default when cancelled.
std::string InputBox(const std::string& Caption, const std::string& Prompt,
                     const std::string& Default);
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);
// The error box: application title, error icon, OK; a message of a known form shown in the
// platform's language.
void ShowErrorBox(const std::string& Text);

}  // namespace zplat
