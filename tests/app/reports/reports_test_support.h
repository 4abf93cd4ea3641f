// What the report tests share: a register table filled with numbered records and the PDF
// readers.
#pragma once

#include <string>
#include <vector>

namespace korvadin::reportstest {

// Makes the period tables in Folder (ending in "/") and adds Rows records to Table numbered
// from 1, dated 17.09.2026, each place "Ankara Valiliği Şube <n>.".
void FillRegister(const std::string& Folder, const std::string& Table, int Rows);

// The text of page PageNo (0: all pages) as pdftotext lays it out.
std::string PdfText(const std::string& Pdf, int PageNo = 0);
struct TPdfWord {
  int Page;
  double Left, Right;  // millimetres from the page's left edge
  std::string Text;
  double Top = 0;  // millimetres from the page's top edge
};
// Every word of the PDF with its place, from pdftotext -bbox.
std::vector<TPdfWord> PdfWords(const std::string& Pdf);
// Keeps the PDF's pages as PNG pictures among the screenshots.
void KeepPdfPictures(const std::string& Pdf, const std::string& Name);

}  // namespace korvadin::reportstest
