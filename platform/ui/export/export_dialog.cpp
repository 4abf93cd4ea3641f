/*
 * Runs the export dialog: Execute opens a TExportWindow on the stack, and the window's Export
 * button calls back into ExportTo of the dialog object while the window is still open. ExportTo
 * reads the dataset into an export table and hands it to the format's writer. The window closes as
 * accepted only after that succeeds, and only then does Execute take over the chosen format and
 * file name.
 */
#include "platform/ui/export/export_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/db/dataset/dataset.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/language/ui_texts.h"

namespace zplat {
namespace {

// Name with Extension: one export format's extension is swapped for it, any other name gets
// it appended.
std::string WithExtension(const std::string& Name, const std::string& Extension) {
  // An empty name stays empty, so ExportClicked can still ask for one instead of writing to a bare
  // ".xlsx".
  if (Name.empty() || Extension.empty()) return Name;
  const size_t Slash = Name.find_last_of("/\\");
  const size_t Dot = Name.rfind('.');
  // A dot before the last slash belongs to a folder, as in "a.b/report". With ".xlsx" as the new
  // extension, "report.CSV" becomes "report.xlsx", while "sales.2024" becomes "sales.2024.xlsx"
  // because ".2024" is no export format.
  if (Dot != Name.npos && (Slash == Name.npos || Dot > Slash)) {
    const QString Current = QString::fromStdString(Name.substr(Dot));
    for (const TExportFormatInfo& Info : ExportFormats()) {
      if (*Info.Extension &&
          Current.compare(QString::fromUtf8(Info.Extension), Qt::CaseInsensitive) == 0)
        return Name.substr(0, Dot) + Extension;
    }
  }
  return Name + Extension;
}

}  // namespace

void TExportDialog::ExportTo(TExportFormat Chosen, const std::string& Target) {
  // Checked for the clipboard too, since every format reads the dataset.
  if (!FDataSet) throw EDatabaseError("No dataset to export");
  ExportTable(ReadExportTable(*FDataSet, FSettings), Chosen, Target);
}

bool TExportDialog::Execute(QWidget* Parent) {
  TExportWindow Window(*this, Parent);
  if (Window.exec() != QDialog::Accepted) return false;
  // Reached only after acceptance, so a cancelled dialog leaves the previous format and name in
  // place.
  Format = Window.ChosenFormat();
  FileName = Window.ChosenFileName();
  return true;
}

TExportWindow::TExportWindow(TExportDialog& Owner, QWidget* Parent)
    : QDialog(Parent), FOwner(Owner) {
  setWindowTitle(UiQText("Export"));
  setModal(true);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(new QLabel(UiQText("Format:"), this));
  FFormats = new QListWidget(this);
  FFormats->setObjectName("Formats");
  // List rows follow the order of ExportFormats, so a row number is also the index into that
  // table; ChosenFormat relies on this.
  for (const TExportFormatInfo& Info : ExportFormats()) FFormats->addItem(UiQText(Info.Caption));
  Layout->addWidget(FFormats);

  Layout->addWidget(new QLabel(UiQText("File name:"), this));
  auto* FileRow = new QHBoxLayout;
  FFileName = new QLineEdit(QString::fromStdString(Owner.FileName), this);
  FFileName->setObjectName("FileName");
  FBrowse = new QToolButton(this);
  FBrowse->setObjectName("Browse");
  FBrowse->setText(QStringLiteral("..."));
  FileRow->addWidget(FFileName);
  FileRow->addWidget(FBrowse);
  Layout->addLayout(FileRow);

  auto* Buttons = new QDialogButtonBox(this);
  FExport = Buttons->addButton(UiQText("Export"), QDialogButtonBox::AcceptRole);
  FExport->setObjectName("Export");
  FExport->setDefault(true);
  QPushButton* Cancel = Buttons->addButton(UiQText("Cancel"), QDialogButtonBox::RejectRole);
  Cancel->setObjectName("Cancel");
  Layout->addWidget(Buttons);

  const auto& Formats = ExportFormats();
  for (size_t I = 0; I < Formats.size(); ++I)
    if (Formats[I].Format == Owner.Format) FFormats->setCurrentRow(int(I));
  if (FFormats->currentRow() < 0) FFormats->setCurrentRow(0);
  // The signals are connected only further down, so the row selected above triggers nothing and
  // the file fields must be brought into line here.
  FormatChanged();

  ConnectGuarded(FFormats, &QListWidget::currentRowChanged, this, [this](int) { FormatChanged(); });
  ConnectGuarded(FBrowse, &QToolButton::clicked, this, [this](bool) { Browse(); });
  // The button box's accepted signal is left unconnected: the window closes through ExportClicked
  // alone, after the export has worked.
  ConnectGuarded(FExport, &QPushButton::clicked, this, [this](bool) { ExportClicked(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(420, 360);
}

TExportFormat TExportWindow::ChosenFormat() const {
  // The list reports -1 when no row is current; the first format then stands in.
  const int Row = FFormats->currentRow();
  return ExportFormats().at(size_t(Row < 0 ? 0 : Row)).Format;
}

std::string TExportWindow::ChosenFileName() const {
  return FFileName->text().trimmed().toStdString();
}

void TExportWindow::FormatChanged() {
  const TExportFormatInfo& Info = ExportFormatInfo(ChosenFormat());
  const bool ToFile = Info.Format != TExportFormat::Clipboard;
  FFileName->setEnabled(ToFile);
  FBrowse->setEnabled(ToFile);
  // For the clipboard the name is only disabled, not cleared, so it is still there when the user
  // returns to a file format.
  if (ToFile)
    FFileName->setText(QString::fromStdString(WithExtension(ChosenFileName(), Info.Extension)));
}

void TExportWindow::Browse() {
  const TExportFormatInfo& Info = ExportFormatInfo(ChosenFormat());
  TFileDialogOptions Options;
  Options.Title = UiText("Export");
  Options.Filter = std::string(UiText(Info.Caption)) + "|*" + Info.Extension;
  Options.FileName = ChosenFileName();
  // Drops the leading dot: ".csv" gives "csv". This needs a non-empty extension, as substr(1)
  // throws on an empty one; FormatChanged keeps the button disabled for the clipboard.
  Options.DefaultExt = std::string(Info.Extension).substr(1);
  if (Dialogs().SaveFile(Options)) FFileName->setText(QString::fromStdString(Options.FileName));
}

void TExportWindow::ExportClicked() {
  const TExportFormat Format = ChosenFormat();
  std::string Name = ChosenFileName();
  if (Format != TExportFormat::Clipboard) {
    if (Name.empty()) {
      MessageDlg(UiText("Please enter a file name."), TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
      return;
    }
    // The name may have been typed after the last format change, so the extension is applied
    // again. Writing it back to the field lets Execute pick up the name that was really used.
    Name = WithExtension(Name, ExportFormatInfo(Format).Extension);
    FFileName->setText(QString::fromStdString(Name));
  }
  // An exception here skips accept and ends in RunGuarded's error box, which leaves the window
  // open for another try.
  FOwner.ExportTo(Format, Name);
  accept();
}

}  // namespace zplat
