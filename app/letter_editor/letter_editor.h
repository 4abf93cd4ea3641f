// The letter editor TMainForm: a rich-text window in which a letter for a register record is
// written and saved under a title to "tmp.rtf" in the program folder, from where the
// attachments window takes it. Made once at start-up and shown modally.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/letter_editor/indent_ruler.h"
#include "app/letter_editor/letter_edit.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLineEdit;
class QMenuBar;
class QToolBar;
class QToolButton;

namespace zplat {
class TStatusBar;
}

namespace korvadin {

class TMainForm : public QDialog {
 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // The title given at the last save; emptied each time the editor is shown.
  std::string FileTitle;
  // Where a save writes the letter: "tmp.rtf" in the program folder.
  static std::string LetterFileName();
  // Shows the editor modally with an empty document.
  void ShowModal();

  QMenuBar* MainMenu;
  QToolBar* ToolBar;
  TIndentRuler* Ruler;
  TLetterEdit* Editor;
  zplat::TStatusBar* StatusBar;
  QAction *FileNewCmd, *FilePrintCmd, *FileExitCmd, *EditUndoCmd, *EditCutCmd, *EditCopyCmd,
      *EditPasteCmd, *EditFontCmd, *Kaydetvek1, *kptal1;
  QComboBox* FontName;
  QLineEdit* FontSize;
  QToolButton *FontSizeUp, *FontSizeDown;
  QToolButton *BoldButton, *ItalicButton, *UnderlineButton;
  QToolButton *LeftAlign, *CenterAlign, *RightAlign, *BulletsButton;

  // The handlers, as the menus, keys, buttons and the editor run them.
  void FormShow();
  void FileNew();
  void FilePrint();
  void FileSave();
  void FileExit();
  void kptal1Click();
  void Kaydetvek1Click();
  void EditUndo();
  void EditCut();
  void EditCopy();
  void EditPaste();
  void ActionList2Update();
  void SelectFont();
  void BoldButtonClick();
  void ItalicButtonClick();
  void UnderlineButtonClick();
  void FontNameChange();
  void FontSizeChange();
  void AlignButtonClick(QToolButton* Button);
  void BulletsButtonClick();
  void SelectionChange();
  void ShowHint(const std::string& Hint);
  void ShowModifiedState();
  void AskSaveChanges();
  // False when the window is to stay open.
  bool FormCloseQuery();
  void HandleDroppedFiles(const std::vector<std::string>& Paths);
  void LoadDocument(const std::string& Path);
  void ShowDocumentName(const std::string& Path);
  void ApplyEditorMargins();

  // Ruler marker handlers; X is in the marker's own coordinates.
  void RulerItemMouseDown(TRulerMarker* Marker, int X);
  void RulerItemMouseMove(TRulerMarker* Marker, int X);
  void FirstIndMouseUp();
  void LeftIndMouseUp();
  void RightIndMouseUp();

  // The indents of the caret's paragraph; setting applies them to the selection's paragraphs.
  TParagraphIndents ParagraphIndents() const;
  void SetParagraphIndents(const TParagraphIndents& Indents);

  const std::string& DocumentName() const { return FFileName; }
  bool Dragging() const { return FDragging; }

 protected:
  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void FillFontNames();
  void SetupRuler();
  void UpdateCursorPos();
  void MergeFormat(const QTextCharFormat& Format);

  std::string FFileName;
  bool FUpdating = false;
  int FDragOfs = 0;
  bool FDragging = false;
};

// The program's one letter editor while it exists.
extern TMainForm* MainForm;

}  // namespace korvadin
