/*
 * Switches the bar between a row of panel labels and one full-width label by visibility alone, so
 * panel texts can be read and changed while a hint covers them. Panels and their requested widths
 * are kept in two lists that share an index.
 */
#include "platform/ui/toolbar/status_bar.h"

#include <QLabel>
#include <algorithm>

namespace zplat {

TStatusBar::TStatusBar(QWidget* Parent) : QStatusBar(Parent), FSimpleLabel(new QLabel(this)) {
  setSizeGripEnabled(false);
  // Plain text keeps markup in a hint from being interpreted.
  FSimpleLabel->setTextFormat(Qt::PlainText);
  addWidget(FSimpleLabel, 1);
  FSimpleLabel->hide();
}

void TStatusBar::SetPanels(const std::vector<int>& Widths) {
  for (QLabel* Panel : FPanels) {
    removeWidget(Panel);
    delete Panel;
  }
  FPanels.clear();
  FWidths = Widths;
  for (int Width : Widths) {
    auto* Panel = new QLabel(this);
    Panel->setTextFormat(Qt::PlainText);
    Panel->setFrameShape(QFrame::Panel);
    Panel->setFrameShadow(QFrame::Sunken);
    if (Width > 0) {
      Panel->setFixedWidth(Width);
      addWidget(Panel, 0);
    } else {
      addWidget(Panel, 1);
    }
    // Panels rebuilt while a hint is showing stay hidden until it is cleared.
    Panel->setVisible(!FSimple);
    FPanels.push_back(Panel);
  }
}

std::string TStatusBar::PanelText(int Index) const {
  return FPanels.at(size_t(Index))->text().toStdString();
}

void TStatusBar::SetPanelText(int Index, const std::string& Text) {
  FPanels.at(size_t(Index))->setText(QString::fromStdString(Text));
  FitPanel(size_t(Index));
}

void TStatusBar::FitPanel(size_t Index) {
  if (FWidths[Index] <= 0) return;
  QLabel* Panel = FPanels[Index];
  // With a width of 100, a text needing 130 widens the panel to 130; a shorter one later brings it
  // back to 100.
  Panel->setFixedWidth(std::max(FWidths[Index], Panel->sizeHint().width()));
}

void TStatusBar::SetPanelAlignment(int Index, Qt::Alignment Alignment) {
  FPanels.at(size_t(Index))->setAlignment(Alignment);
}

void TStatusBar::SetSimpleText(const std::string& Text) {
  FSimpleText = Text;
  FSimple = !Text.empty();
  FSimpleLabel->setText(QString::fromStdString(Text));
  FSimpleLabel->setVisible(FSimple);
  for (QLabel* Panel : FPanels) Panel->setVisible(!FSimple);
}

}  // namespace zplat
