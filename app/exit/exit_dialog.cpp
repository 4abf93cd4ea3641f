/*
 * Asks whether to leave the program, and lets the user switch the automatic backup on or off and
 * choose its folder. ShowModal reloads the stored values, centres the window and returns true only
 * for "Evet"; the caller then reads CheckBox1 and does the actual closing. The switch is stored on
 * every way out through done, while a new folder is stored as soon as it is picked. The folder row
 * is folded away until the arrow button opens it. A left press on the window or its question label
 * starts a move, which both paths share through FPressToMove.
 */
#include "app/exit/exit_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/settings/program_values.h"
#include "app/settings/settings_file.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"

namespace korvadin {

Tcikis_formu* cikis_formu = nullptr;

Tcikis_formu::Tcikis_formu(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("cikis_formu"));
  setWindowTitle(QStringLiteral("Çıkış"));
  Label1 = new QLabel(QStringLiteral("Program kapatılacak. İşleme devam edilsin mi?"), this);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  // Mouse events over the label go to the label first; the filter lets a drag begin there too.
  Label1->installEventFilter(this);
  Button1 = new QPushButton(QStringLiteral("Evet"), this);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Hayır"), this);
  CheckBox1 = new QCheckBox(QStringLiteral("Çıkışta otomatik yedekleme yap."), this);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setToolTip(QStringLiteral("Yedekleme konumu için tıklayın..."));
  SpeedButton1->setAutoRaise(true);

  // The folder controls sit in one widget of their own, so SetFolded can show or hide them with a
  // single call.
  FolderRow = new QWidget(this);
  Label2 = new QLabel(QStringLiteral("Otomatik yedekleme konumunu belirleyin :"), FolderRow);
  Edit12 = new QLineEdit(FolderRow);
  Edit12->setReadOnly(true);
  Edit12->setToolTip(QStringLiteral("Otomatik yedekleme konumu"));
  RzButton3 = new QPushButton(QStringLiteral("..."), FolderRow);
  RzButton3->setToolTip(QStringLiteral("DRK Otomatik Yedek Dizinini değiştirmek için tıklayın..."));
  RzButton3->setFixedWidth(28);
  auto* folder = new QGridLayout(FolderRow);
  folder->setContentsMargins(0, 0, 0, 0);
  folder->addWidget(Label2, 0, 0, 1, 2);
  folder->addWidget(Edit12, 1, 0);
  folder->addWidget(RzButton3, 1, 1);

  auto* backup = new QHBoxLayout;
  backup->addWidget(CheckBox1);
  backup->addStretch();
  backup->addWidget(SpeedButton1);
  auto* answers = new QHBoxLayout;
  answers->addStretch();
  answers->addWidget(Button1);
  answers->addWidget(Button2);
  answers->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(Label1, 0, Qt::AlignHCenter);
  layout->addLayout(backup);
  layout->addLayout(answers);
  layout->addWidget(FolderRow);
  layout->addStretch();

  zplat::ConnectGuarded(Button1, &QPushButton::clicked, this, [this](bool) { accept(); });
  zplat::ConnectGuarded(Button2, &QPushButton::clicked, this, [this](bool) { reject(); });
  zplat::ConnectGuarded(SpeedButton1, &QToolButton::clicked, this,
                        [this](bool) { SpeedButton1Click(); });
  zplat::ConnectGuarded(RzButton3, &QPushButton::clicked, this, [this](bool) { RzButton3Click(); });
  // Needs FolderRow and SpeedButton1 to exist, so it comes after they are made; it also gives the
  // window its first fixed size.
  SetFolded(true);
  cikis_formu = this;
}

Tcikis_formu::~Tcikis_formu() {
  if (cikis_formu == this) cikis_formu = nullptr;
}

bool Tcikis_formu::ShowModal() {
  // Runs before the centring, because it folds the window and the position is worked out from the
  // folded size.
  FormShow();
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // "Hayır", Esc and the close box all come back as false.
  return exec() == QDialog::Accepted;
}

void Tcikis_formu::FormShow() {
  SetFolded(true);
  CheckBox1->setChecked(ReadAutoBackupAtExit());
  // The folder shown is the program's value in memory, which RzButton3Click keeps in step with the
  // stored one.
  Edit12->setText(QString::fromStdString(auto_backup_folder));
  Button1->setFocus();
}

// Overrides the one function that accept and reject both end in. The guard around the write means
// a failure to store the switch cannot keep the dialog from closing.
void Tcikis_formu::done(int Result) {
  // Every way of closing stores the switch: "Evet", "Hayır", Esc and the close box.
  zplat::RunGuarded([this] { FormClose(); });
  QDialog::done(Result);
}

void Tcikis_formu::FormClose() { WriteAutoBackupAtExit(CheckBox1->isChecked()); }

// The tag holds the present state, 1 folded and 2 open, so each click asks for the opposite: at 1
// the test is false and the row opens, at 2 it is true and the row folds.
void Tcikis_formu::SpeedButton1Click() { SetFolded(SpeedButton1Tag == 2); }

// The only place that changes the fold, so the tag, the arrow, the row and the height cannot
// disagree.
void Tcikis_formu::SetFolded(bool Folded) {
  SpeedButton1Tag = Folded ? 1 : 2;
  SpeedButton1->setArrowType(Folded ? Qt::DownArrow : Qt::UpArrow);
  FolderRow->setVisible(!Folded);
  // The size is fixed in both states, so the height has to be set anew whenever the row appears or
  // goes.
  setFixedSize(WIDTH, Folded ? COLLAPSED_HEIGHT : OPEN_HEIGHT);
}

void Tcikis_formu::RzButton3Click() {
  std::string folder;
  // A cancelled or empty choice leaves the box, the settings and the program's folder as they
  // were.
  if (!zplat::Dialogs().SelectFolder("Otomatik Yedekleme yapılacak dizini belirleyin", folder) ||
      folder.empty())
    return;
  // The period's number is added to this folder's name; without the delimiter it would run
  // into the folder's last name.
  if (folder.back() != '/') folder += '/';
  // The folder is shown with its ending delimiter: "/yedek" becomes "/yedek/", while "/yedek/"
  // stays as it is.
  Edit12->setText(QString::fromStdString(folder));
  WriteAutoBackupFolder(folder);
  // Set after the write, so if storing throws, the running program keeps the old folder, and the
  // next showing puts it back in the box.
  auto_backup_folder = folder;
}

// Receiver is the widget that got the press, the dialog or Label1. Moves and releases are later
// reported with the same widget, so FPressToMove can tell whose drag it is.
void Tcikis_formu::FormMouseDown(const QObject* Receiver, const QMouseEvent& Event) {
  FPressToMove.Press(Receiver, Event);
}

void Tcikis_formu::mousePressEvent(QMouseEvent* Event) {
  // Only the left button starts a move; other buttons get the dialog's usual handling.
  if (Event->button() == Qt::LeftButton) return FormMouseDown(this, *Event);
  QDialog::mousePressEvent(Event);
}

void Tcikis_formu::mouseMoveEvent(QMouseEvent* Event) {
  // The first argument names the receiver of the event, the second the window to be moved; here
  // they are the same.
  if (FPressToMove.Move(this, *this, *Event)) return;
  QDialog::mouseMoveEvent(Event);
}

void Tcikis_formu::mouseReleaseEvent(QMouseEvent* Event) {
  // A release that ends no move of this receiver goes on to the base class.
  if (Event->button() == Qt::LeftButton && FPressToMove.Release(this)) return;
  QDialog::mouseReleaseEvent(Event);
}

bool Tcikis_formu::eventFilter(QObject* Watched, QEvent* Event) {
  // The question label moves the window as the client area does.
  auto* mouse = Watched == Label1 ? dynamic_cast<QMouseEvent*>(Event) : nullptr;
  // The pointer is null for any other watched object and for label events that are not mouse
  // events, such as paints; these take the normal path.
  if (mouse == nullptr) return QDialog::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
      // Leaving the switch by break hands the event to the base filter, so the label still
      // receives it.
      if (mouse->button() != Qt::LeftButton) break;
      FormMouseDown(Label1, *mouse);
      // True stops the event here, so the label does not handle the press as well.
      return true;
    case QEvent::MouseMove:
      // The label received the event, but the dialog is what moves. Without a press begun on the
      // label the event passes through.
      if (FPressToMove.Move(Label1, *this, *mouse)) return true;
      break;
    case QEvent::MouseButtonRelease:
      if (mouse->button() == Qt::LeftButton && FPressToMove.Release(Label1)) return true;
      break;
    default:
      break;
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace korvadin
