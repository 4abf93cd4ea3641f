#include "platform/ui/shell/press_to_move.h"

#include <QApplication>
#include <QMouseEvent>

#include "platform/ui/shell/shell.h"

namespace zplat {

void TPressToMove::Press(const QObject* Receiver, const QMouseEvent& Event) {
  if (Event.button() != Qt::LeftButton) return;
  FReceiver = Receiver;
  FPressedAt = Event.globalPosition();
}

bool TPressToMove::Move(const QObject* Receiver, QWidget& Window, const QMouseEvent& Event) {
  if (FReceiver == nullptr || Receiver != FReceiver) return false;
  // A release that never came here (taken by a popup, say) leaves no press behind.
  if (!Event.buttons().testFlag(Qt::LeftButton)) {
    FReceiver = nullptr;
    return false;
  }
  // The window manager's move takes the pointer from a button it finds held; started on the
  // press itself, a release that came before the move had begun left the window stuck to the
  // pointer until the next click.
  if ((Event.globalPosition() - FPressedAt).manhattanLength() < QApplication::startDragDistance())
    return true;
  FReceiver = nullptr;
  StartWindowMove(Window);
  return true;
}

bool TPressToMove::Release(const QObject* Receiver) {
  if (FReceiver == nullptr || Receiver != FReceiver) return false;
  FReceiver = nullptr;
  return true;
}

}  // namespace zplat
