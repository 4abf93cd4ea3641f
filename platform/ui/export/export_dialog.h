// The export dialog: the user picks a format and a file, and every record of the dataset it
// was given is written there (or onto the clipboard) with the program's fixed settings.
#pragma once

#include <QDialog>
#include <string>

#include "platform/ui/export/export_format.h"
#include "platform/ui/export/export_table.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace zplat {

class TDataSet;

class TExportDialog {
 public:
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value) { FDataSet = Value; }
  TExportSettings& Settings() { return FSettings; }
  // The format and file the dialog opens with; after Execute, the last ones used.
  TExportFormat Format = TExportFormat::Xlsx;
  std::string FileName;

  // Shows the dialog modally; true when the records were exported. Errors are shown in the
  // error box and the dialog stays open.
  bool Execute(QWidget* Parent = nullptr);
  // What the dialog's Export button does, without the dialog.
  void ExportTo(TExportFormat Format, const std::string& FileName);

 private:
  TDataSet* FDataSet = nullptr;
  TExportSettings FSettings;
};

// The window Execute shows (object names: "Formats", "FileName", "Browse", "Export",
// "Cancel").
class TExportWindow : public QDialog {
  Q_OBJECT

 public:
  TExportWindow(TExportDialog& Owner, QWidget* Parent);

  TExportFormat ChosenFormat() const;
  std::string ChosenFileName() const;

 private:
  void FormatChanged();
  void Browse();
  void ExportClicked();

  TExportDialog& FOwner;
  QListWidget* FFormats;
  QLineEdit* FFileName;
  QToolButton* FBrowse;
  QPushButton* FExport;
};

}  // namespace zplat
