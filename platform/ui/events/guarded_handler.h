// The one guard every handler connected to a widget runs under: an exception never crosses
// Qt's event loop; EAbort ends the handler silently, any other goes to the error box.
#pragma once

#include <QObject>
#include <functional>
#include <utility>

namespace zplat {

// Runs Handler; false when it ended by an exception (shown, or silent for EAbort).
bool RunGuarded(const std::function<void()>& Handler);

// QObject::connect with Handler run under RunGuarded; Context ends the connection.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectGuarded(Sender* From, Signal Which, QObject* Context, Handler Run) {
  return QObject::connect(From, Which, Context, [Run = std::move(Run)](auto&&... Arguments) {
    RunGuarded([&] { Run(std::forward<decltype(Arguments)>(Arguments)...); });
  });
}

}  // namespace zplat
