// What the report tests share: an incoming register in memory with Turkish texts (one summary
// long enough to wrap over several lines, one place name a single over-long word), the
// register book's report design over it, and running the readers of the output formats.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/report/report.h"
#include "tests/platform/db/memory_dataset.h"

namespace zplat::reporttest {

// Rows numbered from 1; the GRUP column holds SN % 2 for filtering.
std::unique_ptr<testing::TMemoryDataSet> MakeRegister(int Rows);
// "Ankara Valiliği Şube <n>." : unique per record, on one line of its cell.
std::string PlaceOf(int SN);
// The register book: heading, page number, record count, group box, column headings, and a
// bordered detail row per record.
void DesignRegisterReport(TReport& Report, testing::TMemoryDataSet& Register);

// Runs a shell command; its standard output, and false when it failed.
bool RunCommand(const std::string& Command, std::string& Output);
// The text of page PageNo of a PDF file as pdftotext lays it out.
std::string PdfPageText(const std::string& Pdf, int PageNo);
std::string PdfInfo(const std::string& Pdf);
// One entry of pdfinfo's answer ("Pages", "Page size", "Title"), without the padding.
std::string PdfInfoEntry(const std::string& Pdf, const std::string& Key);
// Keeps the PDF's pages as PNG pictures among the screenshots.
void KeepPdfPictures(const std::string& Pdf, const std::string& Name);

}  // namespace zplat::reporttest
