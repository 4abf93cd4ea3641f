// A press on a window's bare surface that becomes the window manager's move only once the
// pointer has moved with the button held: a click, however short, never moves the window.
#pragma once

#include <QPointF>

class QMouseEvent;
class QObject;
class QWidget;

namespace zplat {

class TPressToMove {
 public:
  // A left press on Receiver that may start a move.
  void Press(const QObject* Receiver, const QMouseEvent& Event);
  // The pointer moved over Receiver: with the left button still held and the pointer the
  // platform's drag distance away from the press, Window's top-level window is handed to the
  // window manager's move. True when the event belongs to a pending press, so that the
  // caller keeps it from the controls.
  bool Move(const QObject* Receiver, QWidget& Window, const QMouseEvent& Event);
  // The button came up over Receiver: a pending press ends without a move. True when the
  // event belonged to it.
  bool Release(const QObject* Receiver);

 private:
  const QObject* FReceiver = nullptr;  // the pending press's receiver, none when none
  QPointF FPressedAt;                  // where it was pressed, in screen coordinates
};

}  // namespace zplat
