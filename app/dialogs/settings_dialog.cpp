/*
 * Edits the number of early-warning days and resets the layouts of both register grids. The day
 * count is loaded from the settings on each showing and written back only by the save button,
 * after DayCount and ReminderDay have both accepted it. The reset is separate: it takes effect as
 * soon as it is confirmed, and cancelling the dialog afterwards does not undo it. The grids belong
 * to the main window, reached through the global KRV.
 */
#include "app/dialogs/settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/data/data_layout.h"
#include "app/dialogs/dialog_borders.h"
#include "app/main_window/krv_window.h"
#include "app/reminders/period_reminders.h"
#include "app/settings/settings_file.h"
#include "platform/rtl/number_format.h"
#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/grid/data_grid.h"

namespace korvadin {

TAYAR_FORMU* AYAR_FORMU = nullptr;

namespace {

// Both register grids back on their designed columns at once: the layout they show now
// would otherwise be written over the reset when the open period is next left.
void RestoreDesignedRegisterGrids() {
  // Without a main window there are no live grids to restore, and deleting the layout files is
  // enough.
  if (KRV == nullptr) return;
  KRV->WWGELEN->RestoreDesignedColumns();
  KRV->WWGIDEN->RestoreDesignedColumns();
}

}  // namespace

TAYAR_FORMU::TAYAR_FORMU(QWidget* Parent)
    : QDialog(Parent, SINGLE_BORDER_DIALOG) {
  setWindowTitle(QStringLiteral("Genel Ayarlar"));
  Edit1 = new QLineEdit(this);
  Edit1->setFixedWidth(60);
  Edit1->setAlignment(Qt::AlignRight);
  auto* sentence = new QHBoxLayout;
  sentence->addWidget(new QLabel(QStringLiteral("Uyarı tarihi gelen evraklar için beni"), this));
  sentence->addWidget(Edit1);
  sentence->addWidget(new QLabel(QStringLiteral("gün önceden uyar."), this));
  RzButton4 = new QPushButton(QStringLiteral("Ayarları Kaydet"), this);
  RzButton1 = new QPushButton(QStringLiteral("Vazgeç"), this);
  RzButton2 = new QPushButton(QStringLiteral("Varsayılan Sütun Ayarları"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(RzButton2);
  buttons->addStretch();
  buttons->addWidget(RzButton4);
  buttons->addWidget(RzButton1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(sentence);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  zplat::ConnectGuarded(RzButton4, &QPushButton::clicked, this, [this](bool) { RzButton4Click(); });
  zplat::ConnectGuarded(RzButton2, &QPushButton::clicked, this, [this](bool) { RzButton2Click(); });
  zplat::ConnectGuarded(RzButton1, &QPushButton::clicked, this, [this](bool) { reject(); });
  AYAR_FORMU = this;
}

TAYAR_FORMU::~TAYAR_FORMU() {
  // The pointer is reset only if no other settings dialog has replaced this one in it.
  if (AYAR_FORMU == this) AYAR_FORMU = nullptr;
}

void TAYAR_FORMU::ShowModal() {
  FormShow();
  exec();
}

// Reading the stored value each time discards a number that was typed and then cancelled.
void TAYAR_FORMU::FormShow() { Edit1->setText(QString::number(ReadEarlyWarningDays())); }

int32_t TAYAR_FORMU::DayCount(const QString& Text) {
  // The start value doubles as the failure result: text such as "abc" gives -1, which the save
  // handler refuses along with negative numbers.
  int32_t days = -1;
  zplat::TryStrToInt(Text.toStdString(), days);
  return days;
}

void TAYAR_FORMU::RzButton4Click() {
  // The box is converted once, and the same number is checked and stored. 0 passes the first test;
  // an upper limit comes only from ReminderDay.
  const int32_t days = DayCount(Edit1->text());
  // A count whose day cannot be written as a date would make every later entry fail.
  if (days < 0 || !ReminderDay(days)) {
    zplat::MessageDlg("\r\nGeçerli bir sayı giriniz.", zplat::TMsgDlgType::mtError,
                      zplat::TMsgDlgButtons::mbOK);
    return;
  }
  // Written before accept, so if the write throws, the dialog stays open with the number still in
  // the box.
  WriteEarlyWarningDays(days);
  accept();
}

void TAYAR_FORMU::RzButton2Click() {
  // Any answer but yes, closing the box included, leaves both files and grids untouched.
  if (zplat::Dialogs().MessageBox(
          "\r\nGelen ve Giden evrak veri giriş formu sütun ayarları sıfırlanacak.\r\n\r\nişleme "
          "devam edilsin mi?",
          "Dikkat", zplat::TMsgDlgButtons::mbYesNo, zplat::TMsgBoxIcon::Warning, 2) != zplat::mrYes)
    return;
  // A layout file that does not exist is no error for remove, so the reset also works when only
  // one register, or neither, has a saved layout. A real failure throws and ends the reset before
  // the grids are touched.
  for (TRegister registers : {TRegister::Incoming, TRegister::Outgoing})
    std::filesystem::remove(GridLayoutFile(registers));
  // Comes after the files are removed, so the open grids and the next start agree on the designed
  // columns.
  RestoreDesignedRegisterGrids();
}

}  // namespace korvadin
