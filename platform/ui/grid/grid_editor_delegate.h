// The grid's cell editor delegate: it remembers the open editor, keeps its text within what the
// cell's field holds, reports the user's first change to it, and keeps a value the record
// refused in the editor for correction.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

namespace zplat {

class TGridEditorDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override;
  // The open editor, or none.
  QWidget* Editor() const { return FEditor.data(); }

  // The user changed the editor's text (a key typed, a paste), before it is committed.
  std::function<void()> OnEditorChanged;
  // The characters the cell's editor takes; 0 for any.
  std::function<int(const QModelIndex& Index)> TextLimit;
  // Whether the last commit of the editor's value was refused (a box said why).
  std::function<bool()> CommitRefused;

 protected:
  bool eventFilter(QObject* Object, QEvent* Event) override;

 private:
  mutable QPointer<QWidget> FEditor;
};

}  // namespace zplat
