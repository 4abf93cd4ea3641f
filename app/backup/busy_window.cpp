#include "app/backup/busy_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

namespace korvadin {

Tislem_yapiliyordurlan2* islem_yapiliyordurlan2 = nullptr;

Tislem_yapiliyordurlan2::Tislem_yapiliyordurlan2(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("islem_yapiliyordurlan2"));
  setFixedSize(260, 56);
  Panel1 = new QFrame(this);
  // The window has no border of its own: the panel's 2-pixel frame stands for it.
  Panel1->setFrameStyle(QFrame::Box | QFrame::Plain);
  Panel1->setLineWidth(2);
  lblcap = new QLabel(Panel1);
  lblcap->setAlignment(Qt::AlignCenter);
  QFont bold = lblcap->font();
  bold.setBold(true);
  lblcap->setFont(bold);
  auto* inside = new QVBoxLayout(Panel1);
  inside->addWidget(lblcap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel1);
  islem_yapiliyordurlan2 = this;
}

Tislem_yapiliyordurlan2::~Tislem_yapiliyordurlan2() {
  if (islem_yapiliyordurlan2 == this) islem_yapiliyordurlan2 = nullptr;
}

void Tislem_yapiliyordurlan2::ShowBusy(const std::string& Caption) {
  lblcap->setText(QString::fromStdString(Caption));
  if (!isVisible()) {
    if (QScreen* screen = QApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
    show();
    // Only a window the system has mapped can be painted. Meanwhile only the window system's
    // own events are taken: no input, no timers, so nothing else starts during a backup.
    constexpr auto kOwnEventsOnly = QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers;
    QElapsedTimer waited;
    waited.start();
    while ((windowHandle() == nullptr || !windowHandle()->isExposed()) && waited.elapsed() < 1000) {
      QApplication::processEvents(kOwnEventsOnly);
      QThread::msleep(1);
    }
  }
  repaint();
}

}  // namespace korvadin
