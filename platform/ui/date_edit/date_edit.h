// The date box of the record view and the program's pages: a line of text typed as a date
// cell of the grid is typed (read by the same routine, so the same forms are taken and the
// same message refuses the rest), with a calendar below it and the arrow keys stepping a part.
#pragma once

#include <QDate>
#include <QLineEdit>

class QAction;
class QCalendarWidget;
class QFrame;

namespace zplat {

class TDateEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDateEdit(QWidget* Parent = nullptr);
  ~TDateEdit() override;

  // The date the text reads as (StrToDate: day, month and year in the order and with the
  // separator of the short date format, a missing year the current one); a null date for an
  // empty box when empty boxes are allowed. Any other text raises the platform's conversion
  // error "'%s' is not a valid date", which the event guard shows.
  QDate date() const;
  // Shows Date as dates are shown (the short date format); a null date empties the box.
  // Not a user's change: textEdited does not come.
  void setDate(const QDate& Date);
  // Whether an empty box means "no date" (the default) or is refused as any other non-date.
  void SetEmptyAllowed(bool Allowed) { FEmptyAllowed = Allowed; }

  // Opens the calendar below the box on its date (today when it has none); a day chosen
  // there (a click, Enter) fills the box as typing would, Escape closes it.
  void ShowCalendar();
  // The calendar while it is open, else none.
  QCalendarWidget* Calendar() const;

 protected:
  // Up and Down step the part under the cursor (day, month or year) by one; Alt+Down and F4
  // open the calendar.
  void keyPressEvent(QKeyEvent* Event) override;
  // A date typed in a short form shows in full once the box is left.
  void focusOutEvent(QFocusEvent* Event) override;

 private:
  // Puts Text in the box as the user's change: textEdited comes, as it does for typing.
  void SetTextByUser(const QString& Text, int Cursor);
  void Step(int Delta);

  QAction* FCalendarAction = nullptr;
  QFrame* FPopup = nullptr;
  QCalendarWidget* FCalendar = nullptr;
  bool FEmptyAllowed = true;
};

}  // namespace zplat
