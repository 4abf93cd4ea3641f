#include "platform/ui/dialogs/qt_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/language/ui_texts.h"

namespace zplat {
namespace {

QWidget* DialogParent() { return QApplication::activeWindow(); }

// The file dialogs' type column in the platform's language: Qt's own translations leave the
// names of folders and file types in English.
class TTypeNames : public QFileIconProvider {
 public:
  QString type(const QFileInfo& Info) const override {
    if (Info.isDir()) return UiQText("Folder");
    const QString Suffix = Info.suffix();
    return Suffix.isEmpty() ? UiQText("File") : UiQText("%1 File").arg(Suffix);
  }
};

// The folder the last file dialog was accepted in: the next one without a folder of its own
// opens there, and the first one in the user's home folder, never in the working folder.
QString& LastDialogFolder() {
  static QString Folder;
  return Folder;
}

// What every file dialog shares: Qt's own dialog, the type names (made before the dialog, so
// they outlive it) and the folder it opens in.
void PrepareFileDialog(QFileDialog& Dialog, TTypeNames& Types, const std::string& Folder) {
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setIconProvider(&Types);
  if (!Folder.empty()) {
    Dialog.setDirectory(DialogText(Folder));
  } else {
    Dialog.setDirectory(LastDialogFolder().isEmpty() ? QDir::homePath() : LastDialogFolder());
  }
}

// A filter description without the masks it shows at its end in parentheses ("PDF (*.pdf)"):
// Qt's name filter shows the masks itself. A closing group that is not masks ("(XLSX)")
// stays.
QString WithoutShownMasks(const QString& Description) {
  const QString Trimmed = Description.trimmed();
  const qsizetype Open = Trimmed.lastIndexOf(QLatin1Char('('));
  if (Open < 0 || !Trimmed.endsWith(QLatin1Char(')'))) return Trimmed;
  const QString Group = Trimmed.mid(Open + 1, Trimmed.size() - Open - 2);
  const QStringList Shown = QString(Group)
                                .replace(QLatin1Char(';'), QLatin1Char(' '))
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (Shown.isEmpty()) return Trimmed;
  for (const QString& Mask : Shown)
    if (!Mask.contains(QLatin1Char('*')) && !Mask.contains(QLatin1Char('?'))) return Trimmed;
  return Trimmed.left(Open).trimmed();
}

// The extension each filter entry gives a name typed without one: its first mask's when that
// names a single extension ("*.pdf" gives "pdf"), else none ("*.*", "*").
QStringList FilterExtensions(const std::string& Filter) {
  const QStringList Parts = QString::fromStdString(Filter).split(QLatin1Char('|'));
  QStringList Result;
  for (qsizetype I = 1; I < Parts.size(); I += 2) {
    const QString First = Parts[I].section(QLatin1Char(';'), 0, 0).trimmed();
    const QString Extension = First.startsWith(QLatin1String("*.")) ? First.mid(2) : QString();
    const bool Single = !Extension.isEmpty() && !Extension.contains(QLatin1Char('*')) &&
                        !Extension.contains(QLatin1Char('?')) &&
                        !Extension.contains(QLatin1Char('.'));
    Result << (Single ? Extension : QString());
  }
  return Result;
}

QMessageBox::Icon QtIcon(TMsgBoxIcon Icon) {
  switch (Icon) {
    case TMsgBoxIcon::Warning:
      return QMessageBox::Warning;
    case TMsgBoxIcon::Error:
      return QMessageBox::Critical;
    case TMsgBoxIcon::Information:
      return QMessageBox::Information;
    case TMsgBoxIcon::Question:
      return QMessageBox::Question;
    case TMsgBoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

std::vector<QMessageBox::StandardButton> ButtonsOf(TMsgDlgButtons Buttons) {
  switch (Buttons) {
    case TMsgDlgButtons::mbOK:
      return {QMessageBox::Ok};
    case TMsgDlgButtons::mbOKCancel:
      return {QMessageBox::Ok, QMessageBox::Cancel};
    case TMsgDlgButtons::mbYesNo:
      return {QMessageBox::Yes, QMessageBox::No};
    case TMsgDlgButtons::mbYesNoCancel:
      return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
  }
  return {QMessageBox::Ok};
}

TModalResult ResultOf(QMessageBox::StandardButton Button) {
  switch (Button) {
    case QMessageBox::Ok:
      return mrOk;
    case QMessageBox::Cancel:
      return mrCancel;
    case QMessageBox::Yes:
      return mrYes;
    case QMessageBox::No:
      return mrNo;
    default:
      return mrCancel;
  }
}

// A box that comes up while the user types must not be answered by the typing: a letter would
// press the button it is the mnemonic of, the space bar the button that has the focus. So a
// printable key without Ctrl, Alt or Meta does nothing in a box; Enter, Escape, Tab and the
// arrows, Alt with a mnemonic, Ctrl+C and a click keep working.
class TTypingFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease)
      return QObject::eventFilter(Watched, Event);
    const auto* Key = static_cast<const QKeyEvent*>(Event);
    if (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString Text = Key->text();
    return Key->key() == Qt::Key_Space || (!Text.isEmpty() && Text.front().isPrint());
  }
};

// Escape and the close box give Cancel where there is one, else No, else OK.
TModalResult RunMessageBox(const std::string& Text, const std::string& Caption,
                           TMsgDlgButtons Buttons, QMessageBox::Icon Icon, int DefaultButton) {
  QMessageBox Box(DialogParent());
  Box.setWindowTitle(DialogText(Caption));
  Box.setTextFormat(Qt::PlainText);
  Box.setText(DialogText(Text));
  Box.setIcon(Icon);
  const std::vector<QMessageBox::StandardButton> Standard = ButtonsOf(Buttons);
  for (QMessageBox::StandardButton Button : Standard) Box.addButton(Button);
  // The buttons are listed so that the last one is the one Escape stands for.
  Box.setEscapeButton(Box.button(Standard.back()));
  const size_t Default = DefaultButton >= 1 && static_cast<size_t>(DefaultButton) <= Standard.size()
                             ? static_cast<size_t>(DefaultButton - 1)
                             : 0;
  Box.setDefaultButton(Standard[Default]);
  TTypingFilter Typing;
  Box.installEventFilter(&Typing);
  for (QWidget* Part : Box.findChildren<QWidget*>()) Part->installEventFilter(&Typing);
  Box.exec();
  QAbstractButton* Clicked = Box.clickedButton();
  if (Clicked == nullptr) Clicked = Box.escapeButton();
  return ResultOf(Box.standardButton(Clicked));
}

bool RunFileDialog(TFileDialogOptions& Options, QFileDialog::AcceptMode Mode) {
  TTypeNames Types;
  QFileDialog Dialog(DialogParent(), DialogText(Options.Title));
  PrepareFileDialog(Dialog, Types, Options.InitialDir);
  Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  Dialog.setAcceptMode(Mode);
  Dialog.setFileMode(Options.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Masks ignore case, as file names did on the platform the program comes from.
  Dialog.setFilter(Dialog.filter() & ~QDir::CaseSensitive);
  const QStringList Filters = QtNameFilters(Options.Filter);
  if (!Filters.isEmpty()) {
    Dialog.setNameFilters(Filters);
    if (Options.FilterIndex >= 1 && Options.FilterIndex <= Filters.size())
      Dialog.selectNameFilter(Filters[Options.FilterIndex - 1]);
  }
  // With a default extension, a name typed without an extension takes the chosen type's, as
  // the list of types shows it; the default one serves a type without its own ("*.*").
  const QStringList Extensions = FilterExtensions(Options.Filter);
  const auto FollowType = [&](const QString& Chosen) {
    if (Options.DefaultExt.empty()) return;
    const qsizetype Index = Filters.indexOf(Chosen);
    const QString Own = Index >= 0 && Index < Extensions.size() ? Extensions[Index] : QString();
    Dialog.setDefaultSuffix(Own.isEmpty() ? DialogText(Options.DefaultExt) : Own);
  };
  FollowType(Dialog.selectedNameFilter());
  QObject::connect(&Dialog, &QFileDialog::filterSelected, &Dialog, FollowType);
  if (!Options.FileName.empty()) Dialog.selectFile(DialogText(Options.FileName));
  if (Dialog.exec() != QDialog::Accepted) return false;
  FollowType(Dialog.selectedNameFilter());
  if (Dialog.selectedFiles().isEmpty()) return false;
  Options.FileName = Dialog.selectedFiles().front().toStdString();
  LastDialogFolder() = QFileInfo(Dialog.selectedFiles().front()).absolutePath();
  const qsizetype Index = Filters.indexOf(Dialog.selectedNameFilter());
  if (Index >= 0) Options.FilterIndex = static_cast<int>(Index) + 1;
  return true;
}

}  // namespace

QString DialogText(const std::string& Text) {
  QString Result = QString::fromStdString(Text);
  Result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return Result;
}

QStringList QtNameFilters(const std::string& Filter) {
  const QStringList Parts = QString::fromStdString(Filter).split(QLatin1Char('|'));
  QStringList Result;
  for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
    QStringList Masks = Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& Mask : Masks) {
      Mask = Mask.trimmed();
      if (Mask == QLatin1String("*.*")) Mask = QStringLiteral("*");
    }
    Result << WithoutShownMasks(Parts[I]) + QStringLiteral(" (") + Masks.join(QLatin1Char(' ')) +
                  QLatin1Char(')');
  }
  return Result;
}

std::string MessageDlgCaption(TMsgDlgType Type) {
  switch (Type) {
    case TMsgDlgType::mtWarning:
      return UiText("Warning");
    case TMsgDlgType::mtError:
      return UiText("Error");
    case TMsgDlgType::mtInformation:
      return UiText("Information");
    case TMsgDlgType::mtConfirmation:
      return UiText("Confirm");
    case TMsgDlgType::mtCustom:
      break;
  }
  return ApplicationTitle();
}

TModalResult TQtDialogs::MessageDlg(const std::string& Text, TMsgDlgType Type,
                                    TMsgDlgButtons Buttons) {
  static constexpr QMessageBox::Icon Icons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                                QMessageBox::Information, QMessageBox::Question,
                                                QMessageBox::NoIcon};
  return RunMessageBox(Text, MessageDlgCaption(Type), Buttons, Icons[static_cast<int>(Type)], 1);
}

TModalResult TQtDialogs::MessageBox(const std::string& Text, const std::string& Caption,
                                    TMsgDlgButtons Buttons, TMsgBoxIcon Icon, int DefaultButton) {
  return RunMessageBox(Text, Caption, Buttons, QtIcon(Icon), DefaultButton);
}

void TQtDialogs::ShowMessage(const std::string& Text) {
  RunMessageBox(Text, ApplicationTitle(), TMsgDlgButtons::mbOK, QMessageBox::NoIcon, 1);
}

bool TQtDialogs::InputQuery(const std::string& Caption, const std::string& Prompt,
                            std::string& Value) {
  QDialog Dialog(DialogParent());
  Dialog.setWindowTitle(DialogText(Caption));
  auto* Layout = new QVBoxLayout(&Dialog);
  auto* Label = new QLabel(DialogText(Prompt), &Dialog);
  Label->setTextFormat(Qt::PlainText);
  auto* Edit = new QLineEdit(&Dialog);
  Edit->setMaxLength(255);
  Edit->setText(QString::fromStdString(Value));
  Label->setBuddy(Edit);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  Layout->addWidget(Label);
  Layout->addWidget(Edit);
  Layout->addWidget(Buttons);
  Dialog.setMinimumWidth(360);
  Edit->selectAll();
  if (Dialog.exec() != QDialog::Accepted) return false;
  Value = Edit->text().toStdString();
  return true;
}

bool TQtDialogs::SelectFolder(const std::string& Caption, std::string& Folder) {
  TTypeNames Types;
  QFileDialog Dialog(DialogParent(), DialogText(Caption));
  PrepareFileDialog(Dialog, Types, Folder);
  Dialog.setOption(QFileDialog::ShowDirsOnly);
  Dialog.setFileMode(QFileDialog::Directory);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
  LastDialogFolder() = QFileInfo(Dialog.selectedFiles().front()).absoluteFilePath();
  std::string Chosen = Dialog.selectedFiles().front().toStdString();
  while (Chosen.size() > 1 && Chosen.back() == '/') Chosen.pop_back();
  Folder = Chosen;
  return true;
}

bool TQtDialogs::OpenFile(TFileDialogOptions& Options) {
  return RunFileDialog(Options, QFileDialog::AcceptOpen);
}

bool TQtDialogs::SaveFile(TFileDialogOptions& Options) {
  return RunFileDialog(Options, QFileDialog::AcceptSave);
}

bool TQtDialogs::PrintDialog(QPrinter& Printer) {
  QPrintDialog Dialog(&Printer, DialogParent());
  return Dialog.exec() == QDialog::Accepted;
}

bool TQtDialogs::PrinterSetup(QPrinter& Printer) {
  QPageSetupDialog Dialog(&Printer, DialogParent());
  return Dialog.exec() == QDialog::Accepted;
}

bool TQtDialogs::FontDialog(TFontChoice& Font) {
  QFont Current(QString::fromStdString(Font.Name), Font.Size);
  Current.setBold(Font.Bold);
  Current.setItalic(Font.Italic);
  Current.setUnderline(Font.Underline);
  Current.setStrikeOut(Font.StrikeOut);
  QFontDialog Dialog(Current, DialogParent());
  Dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (Dialog.exec() != QDialog::Accepted) return false;
  const QFont Chosen = Dialog.selectedFont();
  Font.Name = Chosen.family().toStdString();
  Font.Size = Chosen.pointSize();
  Font.Bold = Chosen.bold();
  Font.Italic = Chosen.italic();
  Font.Underline = Chosen.underline();
  Font.StrikeOut = Chosen.strikeOut();
  return true;
}

void TQtDialogs::ShowText(const std::string& Caption, const std::string& Text) {
  QDialog Window(DialogParent(), Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                     Qt::WindowMinMaxButtonsHint);
  Window.setWindowTitle(DialogText(Caption));
  auto* Layout = new QVBoxLayout(&Window);
  auto* View = new QPlainTextEdit(&Window);
  View->setObjectName(QStringLiteral("Text"));
  View->setReadOnly(true);
  View->setLineWrapMode(QPlainTextEdit::NoWrap);
  View->setPlainText(DialogText(Text));
  auto* Buttons = new QDialogButtonBox(&Window);
  QPushButton* Close = Buttons->addButton(UiQText("Close"), QDialogButtonBox::RejectRole);
  Close->setDefault(true);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Window, &QDialog::reject);
  Layout->addWidget(View);
  Layout->addWidget(Buttons);
  Window.resize(760, 480);
  Window.exec();
}

}  // namespace zplat
