#include "platform/ui/toolbar/tool_bar.h"

#include <QMenu>
#include <QToolButton>

namespace zplat {

TToolBar::TToolBar(QWidget* Parent)
    : QToolBar(Parent), FMore(findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {}

bool TToolBar::event(QEvent* Event) {
  const bool Handled = QToolBar::event(Event);
  TakeOverMenu();
  return Handled;
}

void TToolBar::TakeOverMenu() {
  QMenu* Menu = FMore != nullptr ? FMore->menu() : nullptr;
  if (Menu == nullptr || Menu == FMenu) return;
  FMenu = Menu;
  connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { FillMenu(*Menu); });
}

void TToolBar::FillMenu(QMenu& Menu) {
  Menu.clear();
  for (QAction* Action : actions()) {
    QWidget* Shown = widgetForAction(Action);
    // Only what the bar hid for want of room: not what shows, nor what is hidden on purpose.
    if (Shown == nullptr || Shown->isVisible() || !Action->isVisible()) continue;
    if (Action->isSeparator()) {
      if (!Menu.isEmpty() && !Menu.actions().back()->isSeparator()) Menu.addSeparator();
      continue;
    }
    auto* Button = qobject_cast<QToolButton*>(Shown);
    if (Button == nullptr) continue;
    QAction* Entry = Menu.addAction(Button->icon(),
                                    Button->text().isEmpty() ? Button->toolTip() : Button->text());
    Entry->setToolTip(Button->toolTip());
    Entry->setEnabled(Button->isEnabled());
    Entry->setCheckable(Button->isCheckable());
    Entry->setChecked(Button->isChecked());
    if (Button->menu() != nullptr) {
      Entry->setMenu(Button->menu());
    } else {
      // The button's own click, so its handler, its action and its group all follow.
      connect(Entry, &QAction::triggered, Button, [Button] { Button->click(); });
    }
  }
  if (!Menu.isEmpty() && Menu.actions().back()->isSeparator())
    Menu.removeAction(Menu.actions().back());
}

}  // namespace zplat
