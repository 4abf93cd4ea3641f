/*
 * Builds buttons owned by their toolbar and connects their clicks to the caller's functions
 * through ConnectGuarded. Plain and toggle buttons share one construction helper, while the menu
 * button sets itself up and passes the chosen item's tag to a single callback.
 */
#include "platform/ui/toolbar/tool_buttons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMenu>

#include "platform/ui/events/guarded_handler.h"

namespace zplat {
namespace {

QToolButton* NewButton(QToolBar& Bar, const std::string& Caption, const std::string& Hint,
                       const QIcon& Glyph) {
  auto* Button = new QToolButton(&Bar);
  Button->setText(QString::fromStdString(Caption));
  Button->setToolTip(QString::fromStdString(Hint));
  Button->setStatusTip(QString::fromStdString(Hint));
  Button->setIcon(Glyph);
  // Without a glyph the caption is shown alone, even when empty; a glyph without a caption is
  // shown alone, and with both the caption stands beside it.
  Button->setToolButtonStyle(Glyph.isNull()    ? Qt::ToolButtonTextOnly
                             : Caption.empty() ? Qt::ToolButtonIconOnly
                                               : Qt::ToolButtonTextBesideIcon);
  Bar.addWidget(Button);
  return Button;
}

}  // namespace

QToolButton* AddToolButton(QToolBar& Bar, const std::string& Caption, const std::string& Hint,
                           const QIcon& Glyph, std::function<void()> OnClick) {
  QToolButton* Button = NewButton(Bar, Caption, Hint, Glyph);
  ConnectGuarded(Button, &QToolButton::clicked, Button, [Run = std::move(OnClick)](bool) {
    // An empty OnClick is allowed; calling it unchecked would throw.
    if (Run) Run();
  });
  return Button;
}

void AddToolSeparator(QToolBar& Bar) { Bar.addSeparator(); }

TToggleGroup::TToggleGroup(QObject* Parent) : QObject(Parent), FGroup(new QButtonGroup(this)) {
  FGroup->setExclusive(true);
}

QToolButton* TToggleGroup::Add(QToolBar& Bar, const std::string& Caption, const std::string& Hint,
                               const QIcon& Glyph, std::function<void()> OnClick) {
  QToolButton* Button = NewButton(Bar, Caption, Hint, Glyph);
  Button->setCheckable(true);
  Button->setAutoRaise(true);
  // Joining the exclusive group is what releases the other toggles when this one goes down, even
  // across toolbars.
  FGroup->addButton(Button);
  // clicked, not toggled: pressing from code runs no handler.
  ConnectGuarded(Button, &QToolButton::clicked, Button, [Run = std::move(OnClick)](bool) {
    if (Run) Run();
  });
  return Button;
}

void TToggleGroup::SetDown(QToolButton* Button) {
  // Null is ignored, leaving the present choice as it is. An exclusive group cannot be cleared by
  // unchecking its pressed button.
  if (Button != nullptr) Button->setChecked(true);
}

// Null while no button has been pressed yet: adding buttons presses none of them.
QToolButton* TToggleGroup::Down() const {
  return qobject_cast<QToolButton*>(FGroup->checkedButton());
}

TMenuButton::TMenuButton(QToolBar& Bar, const std::string& Caption, const std::string& Hint,
                         const QIcon& Glyph)
    : QToolButton(&Bar), FMenu(new QMenu(this)) {
  setText(QString::fromStdString(Caption));
  setToolTip(QString::fromStdString(Hint));
  setStatusTip(QString::fromStdString(Hint));
  setIcon(Glyph);
  setToolButtonStyle(Glyph.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
  setMenu(FMenu);
  // A press anywhere on the button opens the menu at once, so the button needs no click handler.
  setPopupMode(QToolButton::InstantPopup);
  Bar.addWidget(this);
}

void TMenuButton::AddItem(const std::string& Caption, int Tag) {
  QAction* Action = FMenu->addAction(QString::fromStdString(Caption));
  Action->setData(Tag);
  ConnectGuarded(Action, &QAction::triggered, this, [this, Tag](bool) {
    // OnItem is looked up when an item is chosen, so it may be set or replaced after the items
    // were added; while it is empty, a choice does nothing.
    if (OnItem) OnItem(Tag);
  });
}

void TMenuButton::AddSeparator() { FMenu->addSeparator(); }

}  // namespace zplat
