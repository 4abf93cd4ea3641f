// Toolbar pieces: buttons with a caption, a hint and a glyph, groups of toggles of which one is
// down (settable without a click), a button that drops down a menu of tagged items, and
// separators. Every click handler runs under the program's handler guard.
#pragma once

#include <QIcon>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QMenu;

namespace zplat {

// A button on Bar; the hint is its tooltip and its status-bar text.
QToolButton* AddToolButton(QToolBar& Bar, const std::string& Caption, const std::string& Hint,
                           const QIcon& Glyph, std::function<void()> OnClick);
void AddToolSeparator(QToolBar& Bar);

// Toggles of which exactly one is down; a click on another moves the press.
class TToggleGroup : public QObject {
  Q_OBJECT
 public:
  explicit TToggleGroup(QObject* Parent = nullptr);

  QToolButton* Add(QToolBar& Bar, const std::string& Caption, const std::string& Hint,
                   const QIcon& Glyph, std::function<void()> OnClick);
  // Presses Button without running its click handler.
  void SetDown(QToolButton* Button);
  QToolButton* Down() const;

 private:
  QButtonGroup* FGroup;
};

// A button whose menu lists items by tag; choosing one runs OnItem with its tag.
class TMenuButton : public QToolButton {
  Q_OBJECT
 public:
  TMenuButton(QToolBar& Bar, const std::string& Caption, const std::string& Hint,
              const QIcon& Glyph);

  void AddItem(const std::string& Caption, int Tag);
  void AddSeparator();
  std::function<void(int Tag)> OnItem;
  // The menu's items in order (for tests and keyboard use).
  QMenu* Menu() const { return FMenu; }

 private:
  QMenu* FMenu;
};

}  // namespace zplat
