// What the report tests share: a child process with an application object and the
// components started, a register table filled with numbered records, and the PDF readers.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvadin::reportstest {

// Body in a child process with a fresh data root as program_folder; the child's failures
// fail the test.
void InApplication(const std::function<void(const std::string& Root)>& Body);

// Makes the period tables in Folder (ending in "/") and adds Rows records to Table numbered
// from 1, dated 17.09.2026, each place "Ankara Valiliği Şube <n>.".
void FillRegister(const std::string& Folder, const std::string& Table, int Rows);
// Runs SQL on the tables in Folder.
void ExecIn(const std::string& Folder, const std::string& SQL);

// The text of page PageNo (0: all pages) as pdftotext lays it out.
std::string PdfText(const std::string& Pdf, int PageNo = 0);
struct TPdfWord {
  int Page;
  double Left, Right;  // millimetres from the page's left edge
  std::string Text;
};
// Every word of the PDF with its place, from pdftotext -bbox.
std::vector<TPdfWord> PdfWords(const std::string& Pdf);
// Keeps the PDF's pages as PNG pictures among the screenshots.
void KeepPdfPictures(const std::string& Pdf, const std::string& Name);

}  // namespace korvadin::reportstest
