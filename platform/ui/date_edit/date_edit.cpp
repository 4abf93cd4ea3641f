/*
 * Turns a line edit into a date box whose text is the only store of the date: date(), the calendar
 * and the arrow keys each parse it afresh. Changes made by the user through the calendar or by
 * stepping go through SetTextByUser, which marks the text modified and emits textEdited, while
 * setDate does neither. Leaving the box rewrites a modified, readable text in the short date
 * format.
 */
#include "platform/ui/date_edit/date_edit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <string>

#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_format.h"
#include "platform/rtl/format_settings.h"

namespace zplat {
namespace {

QDate ToQDate(TDateTime Value) {
  int32_t Year = 0, Month = 0, Day = 0;
  DecodeDate(Value, Year, Month, Day);
  return QDate(Year, Month, Day);
}

QString DateText(const QDate& Date) {
  return QString::fromStdString(DateToStr(EncodeDate(Date.year(), Date.month(), Date.day())));
}

// The parts of a date as the short date format orders them: "dmy" for "dd.mm.yyyy".
std::string PartOrder() {
  std::string Order;
  for (const char C : FormatSettings().ShortDateFormat) {
    // Setting bit 0x20 lowers ASCII letters, so "MM" and "mm" count alike. Only the first of each
    // letter is kept: "yyyy-mm-dd" gives "ymd".
    const char Letter = char(C | 0x20);
    if ((Letter == 'd' || Letter == 'm' || Letter == 'y') &&
        Order.find(Letter) == std::string::npos)
      Order += Letter;
  }
  return Order.size() == 3 ? Order : "dmy";
}

// A small arrow pointing down, as a drop-down box shows.
QIcon DropDownIcon(const QPalette& Palette) {
  QPixmap Picture(12, 12);
  Picture.fill(Qt::transparent);
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Palette.color(QPalette::Text));
  const QPointF Corners[3] = {{2, 4}, {10, 4}, {6, 9}};
  Painter.drawPolygon(Corners, 3);
  return QIcon(Picture);
}

}  // namespace

TDateEdit::TDateEdit(QWidget* Parent) : QLineEdit(Parent) {
  FCalendarAction = addAction(DropDownIcon(palette()), QLineEdit::TrailingPosition);
  connect(FCalendarAction, &QAction::triggered, this, [this] { ShowCalendar(); });
}

TDateEdit::~TDateEdit() = default;

QDate TDateEdit::date() const {
  if (FEmptyAllowed && text().trimmed().isEmpty()) return {};
  return ToQDate(StrToDate(text().toStdString()));
}

void TDateEdit::setDate(const QDate& Date) {
  // setText also resets the modified flag, so focusOutEvent leaves this text alone.
  setText(Date.isValid() ? DateText(Date) : QString());
  setCursorPosition(0);
}

QCalendarWidget* TDateEdit::Calendar() const {
  return FPopup != nullptr && FPopup->isVisible() ? FCalendar : nullptr;
}

void TDateEdit::ShowCalendar() {
  if (isReadOnly() || !isEnabled()) return;
  // The popup is built on first use and kept; as a child of the box it is deleted with it.
  if (FPopup == nullptr) {
    FPopup = new QFrame(this, Qt::Popup);
    FPopup->setFrameShape(QFrame::StyledPanel);
    auto* Layout = new QVBoxLayout(FPopup);
    Layout->setContentsMargins(1, 1, 1, 1);
    FCalendar = new QCalendarWidget(FPopup);
    FCalendar->setGridVisible(true);
    Layout->addWidget(FCalendar);
    // A click on a day or Enter on it chooses it; Escape closes the popup on its own.
    const auto Choose = [this](QDate Day) {
      FPopup->hide();
      SetTextByUser(DateText(Day), -1);
      setFocus(Qt::PopupFocusReason);
    };
    connect(FCalendar, &QCalendarWidget::clicked, this, Choose);
    connect(FCalendar, &QCalendarWidget::activated, this, Choose);
  }
  TDateTime Shown = 0;
  // Text that does not read as a date opens the calendar on today instead of raising an error.
  FCalendar->setSelectedDate(TryStrToDate(text().toStdString(), Shown) ? ToQDate(Shown)
                                                                       : ToQDate(Today()));
  FPopup->adjustSize();
  FPopup->move(mapToGlobal(QPoint(0, height())));
  FPopup->show();
  FCalendar->setFocus(Qt::PopupFocusReason);
}

void TDateEdit::keyPressEvent(QKeyEvent* Event) {
  // Arrows on the numeric keypad carry the keypad flag; without removing it they would fail the
  // comparisons below.
  const Qt::KeyboardModifiers Modifiers = Event->modifiers() & ~Qt::KeypadModifier;
  if ((Event->key() == Qt::Key_Down && Modifiers == Qt::AltModifier) ||
      (Event->key() == Qt::Key_F4 && Modifiers == Qt::NoModifier)) {
    ShowCalendar();
    return;
  }
  if ((Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down) && Modifiers == Qt::NoModifier) {
    if (!isReadOnly()) Step(Event->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  QLineEdit::keyPressEvent(Event);
}

void TDateEdit::focusOutEvent(QFocusEvent* Event) {
  TDateTime Value = 0;
  // Unreadable text stays as typed, so date() can still refuse it.
  if (isModified() && !text().trimmed().isEmpty() && TryStrToDate(text().toStdString(), Value))
    setText(DateText(ToQDate(Value)));
  QLineEdit::focusOutEvent(Event);
}

void TDateEdit::SetTextByUser(const QString& Text, int Cursor) {
  setText(Text);
  setCursorPosition(Cursor < 0 ? int(Text.size()) : Cursor);
  // Must follow setText, which clears the flag. textEdited is emitted by hand because setText does
  // not send it.
  setModified(true);
  emit textEdited(Text);
}

void TDateEdit::Step(int Delta) {
  const QString Text = text();
  QDate Current;
  int Part = 0;
  if (Text.trimmed().isEmpty()) {
    // An empty box starts at today.
    Current = ToQDate(Today());
    // The first key press only fills in today's date; stepping starts with the next one.
    Delta = 0;
  } else {
    TDateTime Value = 0;
    if (!TryStrToDate(Text.toStdString(), Value)) return;
    Current = ToQDate(Value);
    // The separators left of the cursor number the part: in "15.03.2024" with the cursor after
    // "15.0" that is 1, the month under "dmy".
    Part = int(Text.left(cursorPosition()).count(QLatin1Char(FormatSettings().DateSeparator)));
  }
  const char Which = PartOrder()[size_t(std::min(Part, 2))];
  // QDate shortens the day where the target month lacks it, so a month after 31 January is the
  // last day of February.
  const QDate Next = Which == 'd'   ? Current.addDays(Delta)
                     : Which == 'm' ? Current.addMonths(Delta)
                                    : Current.addYears(Delta);
  if (!Next.isValid() || Next.year() < 1 || Next.year() > 9999) return;
  // The cursor stays in the part it stepped.
  const QString NextText = DateText(Next);
  int Cursor = 0;
  // Stops at the separator that ends the part, or at the end of the text for the last one. For
  // part 1 of "15.04.2024" the cursor lands at 5.
  for (int Seen = 0; Cursor < NextText.size(); ++Cursor) {
    if (NextText[Cursor] != QLatin1Char(FormatSettings().DateSeparator)) continue;
    if (Seen++ == Part) break;
  }
  SetTextByUser(NextText, Cursor);
}

}  // namespace zplat
