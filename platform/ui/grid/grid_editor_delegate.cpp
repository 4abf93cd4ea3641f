#include "platform/ui/grid/grid_editor_delegate.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace zplat {

QWidget* TGridEditorDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                           const QModelIndex& Index) const {
  QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
  FEditor = Editor;
  if (auto* Line = qobject_cast<QLineEdit*>(Editor)) {
    if (const int Limit = TextLimit ? TextLimit(Index) : 0; Limit > 0) Line->setMaxLength(Limit);
    // textEdited comes from the user only, never from the view filling the editor.
    connect(Line, &QLineEdit::textEdited, this, [this] {
      if (OnEditorChanged) OnEditorChanged();
    });
  }
  return Editor;
}

bool TGridEditorDelegate::eventFilter(QObject* Object, QEvent* Event) {
  auto* Editor = qobject_cast<QWidget*>(Object);
  if (Editor == nullptr || Event->type() != QEvent::KeyPress)
    return QStyledItemDelegate::eventFilter(Object, Event);
  QAbstractItemDelegate::EndEditHint Hint;
  switch (static_cast<QKeyEvent*>(Event)->key()) {
    case Qt::Key_Tab:
      Hint = EditNextItem;
      break;
    case Qt::Key_Backtab:
      Hint = EditPreviousItem;
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Hint = SubmitModelCache;
      break;
    default:
      return QStyledItemDelegate::eventFilter(Object, Event);
  }
  // The value goes in first; a refused one stays in the open editor for the user to correct,
  // where the usual close would drop it and move on.
  emit commitData(Editor);
  if (CommitRefused && CommitRefused()) {
    if (!Editor->hasFocus()) Editor->setFocus();
    return true;
  }
  emit closeEditor(Editor, Hint);
  return true;
}

}  // namespace zplat
