// The status bar: panels of fixed widths (the last one takes the rest), each widened while its
// text needs more, and a simple panel that, while it holds a hint, shows it across the whole
// bar in their place.
#pragma once

#include <QStatusBar>
#include <string>
#include <vector>

class QLabel;

namespace zplat {

class TStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit TStatusBar(QWidget* Parent = nullptr);

  // Widths in pixels; a width of 0 or less takes what is left. A panel of a given width is
  // never narrower than its text, in the bar's own letters.
  void SetPanels(const std::vector<int>& Widths);
  int PanelCount() const { return int(FPanels.size()); }
  std::string PanelText(int Index) const;
  void SetPanelText(int Index, const std::string& Text);
  QLabel* Panel(int Index) const { return FPanels.at(size_t(Index)); }
  void SetPanelAlignment(int Index, Qt::Alignment Alignment);

  // A non-empty text shows the simple panel with it; an empty one brings the panels back.
  void SetSimpleText(const std::string& Text);
  bool SimplePanel() const { return FSimple; }
  std::string SimpleText() const { return FSimpleText; }

 private:
  // A fixed panel as wide as its width, or as its text needs when that is more.
  void FitPanel(size_t Index);

  std::vector<QLabel*> FPanels;
  std::vector<int> FWidths;
  QLabel* FSimpleLabel;
  bool FSimple = false;
  std::string FSimpleText;
};

}  // namespace zplat
