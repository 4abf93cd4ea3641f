// A toolbar that can stand anywhere in a window's layout. When the window is narrower than the
// bar, Qt's "»" button drops a menu of the items that do not fit, but a button placed on the
// bar as a widget shows there as an empty entry; here each hidden button has an entry with its
// caption (or, without one, its hint) that does what the button does.
#pragma once

#include <QPointer>
#include <QToolBar>

class QMenu;
class QToolButton;

namespace zplat {

class TToolBar : public QToolBar {
  Q_OBJECT
 public:
  explicit TToolBar(QWidget* Parent = nullptr);

  // The "»" button, shown while some buttons do not fit.
  QToolButton* OverflowButton() const { return FMore; }

 protected:
  bool event(QEvent* Event) override;

 private:
  // The menu Qt gives the "»" button once the bar first runs out of room.
  void TakeOverMenu();
  void FillMenu(QMenu& Menu);

  QToolButton* FMore;
  QPointer<QMenu> FMenu;
};

}  // namespace zplat
