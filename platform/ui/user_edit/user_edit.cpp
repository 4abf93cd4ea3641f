#include "platform/ui/user_edit/user_edit.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "platform/db/dataset/data_link.h"
#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/string_field.h"
#include "platform/ui/events/guarded_handler.h"

namespace zplat {
namespace {

// The keys the user typed before seeing the record as it is stored now: from the refused key
// until the refusal's box has closed and the keys still waiting then have been delivered. They
// were aimed at the old version, so none of them reaches a control; only the box takes keys
// (and only those that answer it). It lives on the application, which deletes it at the end at
// the latest.
class TKeysTypedUnseen : public QObject {
 public:
  TKeysTypedUnseen() : QObject(QCoreApplication::instance()) {
    FModalBefore = QApplication::activeModalWidget();
    QCoreApplication::instance()->installEventFilter(this);
  }

  // Ends once what is waiting now has been delivered.
  void EndAfterWaitingEvents() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [Self = QPointer<TKeysTypedUnseen>(this)] { delete Self; },
        Qt::QueuedConnection);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type Type = Event->type();
    if (Type != QEvent::KeyPress && Type != QEvent::KeyRelease && Type != QEvent::InputMethod)
      return false;
    // A window hands its keys on to its focused widget, where they are judged.
    auto* Target = qobject_cast<QWidget*>(Watched);
    if (Target == nullptr) return false;
    QWidget* Box = QApplication::activeModalWidget();
    const bool InBox = Box != nullptr && Box != FModalBefore.data() &&
                       (Box == Target || Box->isAncestorOf(Target));
    return !InBox;
  }

 private:
  QPointer<QWidget> FModalBefore;
};

}  // namespace

int FieldTextLimit(const TField* Field) {
  const auto* Text = dynamic_cast<const TStringField*>(Field);
  return Text != nullptr && Text->Size() > 0 ? Text->Size() : 0;
}

std::exception_ptr TryStartEdit(TDataLink& Link, bool& Editing) {
  Editing = false;
  try {
    Editing = Link.Edit();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void ShowRefusedEdit(TDataSet* Data, std::exception_ptr Refusal) {
  if (Refusal == nullptr) return;
  auto* Unseen = QCoreApplication::instance() != nullptr ? new TKeysTypedUnseen : nullptr;
  // A dataset that takes no changes at all refused for itself, not for its record: reading
  // it again would change nothing.
  if (Data != nullptr && Data->Active() && Data->State() == TDataSetState::dsBrowse &&
      Data->CanModify()) {
    try {
      Data->Refresh();
    } catch (...) {
    }
  }
  RunGuarded([&] { std::rethrow_exception(Refusal); });
  if (Unseen != nullptr) Unseen->EndAfterWaitingEvents();
}

bool DeleteRecord(TDataSet& Data) {
  try {
    Data.Delete();
  } catch (...) {
    ShowRefusedEdit(&Data, std::current_exception());
    return false;
  }
  return true;
}

}  // namespace zplat
