// The busy window shown while a backup is zipped: a small frame without caption, on top of
// the others and centred, holding one label. Backups run on the GUI thread, so the window
// paints itself when shown instead of waiting for the event loop.
#pragma once

#include <QWidget>
#include <string>

class QFrame;
class QLabel;

namespace korvadin {

class Tislem_yapiliyordurlan2 : public QWidget {
 public:
  explicit Tislem_yapiliyordurlan2(QWidget* Parent = nullptr);
  ~Tislem_yapiliyordurlan2() override;

  QFrame* Panel1;  // fills the window
  QLabel* lblcap;

  // Shows the window centred with Caption and paints it at once; the caller keeps the GUI
  // thread busy afterwards. Only window-system events are let through, never the user's
  // input, so nothing else the user does can start meanwhile.
  void ShowBusy(const std::string& Caption);
};

// The program's one busy window while it exists.
extern Tislem_yapiliyordurlan2* islem_yapiliyordurlan2;

}  // namespace korvadin
