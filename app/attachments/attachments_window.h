// Tgg_dosyalar, the attachments window: the files attached to one register record, each a
// "ggFiles" row plus a copy in the register's attachment folder named by the row's number.
// Made once at start-up and reused; valid only while a period is open.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "platform/ui/dialogs/dialog_service.h"

class QPushButton;

namespace zplat {
class TDataGrid;
}  // namespace zplat

namespace korvadin {

class Tgg_dosyalar : public QDialog {
 public:
  explicit Tgg_dosyalar(QWidget* Parent = nullptr);
  ~Tgg_dosyalar() override;

  // Set by the caller before showing: 1 incoming, 2 outgoing (the rows' GE1_GI2), and the
  // record's REF_ID (the rows' MASTER_ID).
  int32_t gelen1_giden2 = 1;
  int32_t master_id = 0;
  // The register's attachment folder in the open period, with "/"; set when shown.
  std::string dirx;

  zplat::TDataGrid* wwDBGrid1;
  QPushButton* RzButton1;  // "Dosyayı Aç..."
  QPushButton* RzButton2;  // "Dosyayı Sil"
  QPushButton* RzButton3;  // "Yeni Dosya Ekle..."
  QPushButton* RzButton4;  // "Yazı Hazırla..."
  zplat::TFileDialogOptions opdlg;

  // Shows the window modally for gelen1_giden2 and master_id; the list is closed afterwards.
  void ShowModal();

  void RzButton1Click();  // open the current attachment
  void RzButton2Click();  // delete the current attachment
  void RzButton3Click();  // pick a file and attach it
  void RzButton4Click();  // write a letter and attach it

  // Text without the characters % ' " ; * ^ ! &, in single quotes when Quote is set.
  static std::string sql_text_literal(const std::string& Text, bool Quote);
  // Attaches the file Path under Title (its file name when Title is empty): a new row and a
  // copy named by the row's number. When no copy can be made the row goes again.
  void add_attachment(const std::string& Path, const std::string& Title);

 private:
  void FormShow();
  void FormClose();
  void ReopenList();
  // The current row's copy: dirx + REF_ID + EXTENSION.
  std::string CurrentCopy() const;
  // Removes the row Id again after no copy could be made for it.
  void RemoveRow(int32_t Id);
};

// The program's one attachments window while it exists.
extern Tgg_dosyalar* gg_dosyalar;

}  // namespace korvadin
