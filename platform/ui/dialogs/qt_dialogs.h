// The dialog service on Qt widgets. Every text is shown as plain text exactly as given (never
// as markup), with CR LF taken as one line break.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/ui/dialogs/dialog_service.h"

namespace zplat {

class TQtDialogs : public TDialogService {
 public:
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
};

// A UTF-8 text for a widget, CR LF and lone CRs made single line breaks.
QString DialogText(const std::string& Text);
// "Word|*.doc;*.rtf|Tüm Dosyalar|*.*" as Qt's name filters ("Word (*.doc *.rtf)", ...); "*.*"
// becomes "*", so files without an extension are listed too. A description that already
// shows masks at its end ("PDF (*.pdf)") shows the entry's masks there once.
QStringList QtNameFilters(const std::string& Filter);
// The caption a message dialog of Type carries.
std::string MessageDlgCaption(TMsgDlgType Type);

}  // namespace zplat
