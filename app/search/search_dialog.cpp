#include "app/search/search_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/main_window/krv_window.h"
#include "app/text/turkish_case.h"
#include "components/table/zeltim_table.h"
#include "platform/ui/events/guarded_handler.h"

namespace korvadin {

Tsorgu* sorgu = nullptr;

namespace {

// The column of each radio entry.
constexpr const char* COLUMNS[] = {"YER", "NOSU", "CINSI", "EKI", "OZU", "BIRIM_ADI"};
constexpr const char* COLUMN_CAPTIONS[] = {"Geldiği Yer", "No", "Cinsi", "Eki", "Özü", "Birim Adı"};

}  // namespace

zeltim::TZELTIMTable& SearchedRegister() { return KRV->ActiveRegister(); }

std::string SearchFilter(const std::string& Column, int Mode, const std::string& Text) {
  const std::string typed = TurkishUpper(Text);
  const std::string pattern = Mode == 1 ? typed + "%" : Mode == 2 ? "%" + typed : "%" + typed + "%";
  std::string quoted = "'";
  for (char c : pattern) {
    if (c == '\'') quoted += '\'';
    quoted += c;
  }
  // The tables compare letters by root rules, where "i" and "ı" both go with "I". The column's
  // "i" and "ı" are first written as the capitals Turkish gives them ("İ" and "I"), which the
  // root rules keep apart, and the pattern is in Turkish capitals already; the filter's own
  // case folding then matches every other letter as before.
  return "REPLACE('ı' WITH 'I' IN REPLACE('i' WITH 'İ' IN " + Column + ")) LIKE " + quoted + "'";
}

Tsorgu::Tsorgu(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("sorgu"));
  setWindowTitle(QStringLiteral("Sorgulama"));
  Label1 = new QLabel(QStringLiteral("Sorgulma Tipi  :"), this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->addItems({QStringLiteral("içerisinde ara"), QStringLiteral("ile başlar"),
                       QStringLiteral("ile biter")});
  ComboBox1->setCurrentIndex(0);
  RadioGroup1 = new QGroupBox(QStringLiteral("Sorgulama Seçenekleri"), this);
  RadioGroup1Items = new QButtonGroup(RadioGroup1);
  auto* radios = new QGridLayout(RadioGroup1);
  for (int i = 0; i < 6; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(COLUMN_CAPTIONS[i]), RadioGroup1);
    RadioGroup1Items->addButton(radio, i);
    radios->addWidget(radio, i % 3, i / 3);
  }
  SetRadioItemIndex(0);
  Edit1 = new QLineEdit(this);
  Edit1->installEventFilter(this);
  Button1 = new QPushButton(QStringLiteral("T&amam"), this);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Filtre Kaldır"), this);
  Button2->setAutoDefault(false);

  auto* mode = new QHBoxLayout;
  mode->addWidget(Label1);
  mode->addWidget(ComboBox1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(mode);
  layout->addWidget(RadioGroup1);
  layout->addWidget(Edit1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Edit1->setMinimumWidth(300);

  zplat::ConnectGuarded(Edit1, &QLineEdit::textChanged, this,
                        [this](const QString&) { Edit1Change(); });
  // A new mode or column takes effect with the next change of the text.
  zplat::ConnectGuarded(ComboBox1, &QComboBox::activated, this, [this](int) { Edit1->setFocus(); });
  zplat::ConnectGuarded(RadioGroup1Items, &QButtonGroup::idClicked, this,
                        [this](int) { Edit1->setFocus(); });
  zplat::ConnectGuarded(Button1, &QPushButton::clicked, this, [this](bool) { Button1Click(); });
  zplat::ConnectGuarded(Button2, &QPushButton::clicked, this, [this](bool) { Button2Click(); });
  sorgu = this;
}

Tsorgu::~Tsorgu() {
  if (sorgu == this) sorgu = nullptr;
}

int Tsorgu::RadioItemIndex() const { return RadioGroup1Items->checkedId(); }

void Tsorgu::SetRadioItemIndex(int Index) {
  if (QAbstractButton* radio = RadioGroup1Items->button(Index)) radio->setChecked(true);
}

void Tsorgu::SetRadioItem(int Index, const std::string& Caption) {
  if (QAbstractButton* radio = RadioGroup1Items->button(Index))
    radio->setText(QString::fromStdString(Caption));
}

void Tsorgu::ShowModal() {
  FormShow();
  // The clerk types the search text straight away: letters typed into the match-mode box
  // would pick another mode instead.
  Edit1->setFocus();
  adjustSize();
  if (QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  exec();
}

void Tsorgu::FormShow() {
  if (ComboBox1->currentIndex() < 0) ComboBox1->setCurrentIndex(0);
}

void Tsorgu::Edit1Change() {
  zeltim::TZELTIMTable& shown = SearchedRegister();
  const std::string text = Edit1->text().toStdString();
  if (text.empty()) {
    // An empty filter text lets every record through; the switch is left as it is.
    shown.First();
    shown.SetFilter("");
  } else {
    const int column = RadioItemIndex();
    if (column < 0) return;
    if (!shown.Filtered()) shown.SetFiltered(true);
    shown.SetFilter(SearchFilter(COLUMNS[column], ComboBox1->currentIndex(), text));
  }
  // The count below the grid tells how many records the search leaves.
  KRV->kayit_kontrol(&shown);
}

void Tsorgu::Edit1KeyDown(int Key) {
  if (Key != Qt::Key_Escape) return;
  Edit1->clear();
  SearchedRegister().First();
}

void Tsorgu::Button1Click() { accept(); }

void Tsorgu::Button2Click() {
  Edit1->setFocus();
  Edit1->clear();
  zeltim::TZELTIMTable& shown = SearchedRegister();
  shown.SetFiltered(false);
  shown.SetFilter("");
  KRV->kayit_kontrol(&shown);
}

void Tsorgu::keyPressEvent(QKeyEvent* Event) {
  // The dialog has no cancel button: Esc never closes it.
  if (Event->key() == Qt::Key_Escape) return Event->accept();
  QDialog::keyPressEvent(Event);
}

bool Tsorgu::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Edit1 && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    zplat::RunGuarded([this] { Edit1KeyDown(Qt::Key_Escape); });
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void Tsorgu::mousePressEvent(QMouseEvent* Event) {
  // The client area drags the window, as a caption would.
  if (Event->button() == Qt::LeftButton) return FPressToMove.Press(this, *Event);
  QDialog::mousePressEvent(Event);
}

void Tsorgu::mouseMoveEvent(QMouseEvent* Event) {
  if (FPressToMove.Move(this, *this, *Event)) return;
  QDialog::mouseMoveEvent(Event);
}

void Tsorgu::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && FPressToMove.Release(this)) return;
  QDialog::mouseReleaseEvent(Event);
}

}  // namespace korvadin
