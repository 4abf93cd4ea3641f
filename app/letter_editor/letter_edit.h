// The letter editor's text surface: a QTextEdit that takes in from the clipboard and from drops
// only what a saved letter keeps, copies as RTF too, hands dropped files to its form and
// keeps a gutter of 6 pixels on both sides of the text.
#pragma once

#include <QTextEdit>
#include <functional>
#include <string>
#include <vector>

namespace korvadin {

class TLetterEdit : public QTextEdit {
 public:
  explicit TLetterEdit(QWidget* Parent = nullptr);

  // Called with the dropped files' paths, in the order dropped.
  std::function<void(const std::vector<std::string>& Paths)> OnFilesDropped;

  // The formatting rectangle: the client area less 6 pixels left and right.
  void ApplyMargins();

 protected:
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};

}  // namespace korvadin
