/*
 * Gathers the report's lines in memory, heading first, joins them into one text on demand, and
 * writes or removes the file holding it.
 */
#include "app/maintenance/maintenance_report.h"

#include <filesystem>
#include <system_error>

#include "app/data/data_layout.h"
#include "platform/ui/files/replacing_file.h"

namespace korvadin {

namespace {

constexpr int kDashCount = 31;
constexpr const char* kLineEnd = "\r\n";

}  // namespace

std::string ReportDashLine() {
  std::string line = "-";
  // Counts from 1 because the first dash is already in place: 31 dashes and 30 blanks, 61
  // characters.
  for (int i = 1; i < kDashCount; ++i) line += " -";
  return line;
}

TMaintenanceReport::TMaintenanceReport() : FLines{REPORT_HEADING, ReportDashLine()} {}

void TMaintenanceReport::AddVerdict(const char* Verdict, const std::string& DataFile) {
  FLines.push_back(Verdict + DataFile);
}

std::string TMaintenanceReport::Text() const {
  std::string text;
  for (const std::string& line : FLines) text += line + kLineEnd;
  return text;
}

void TMaintenanceReport::Write() const {
  zplat::ReplaceFileContents(MaintenanceReportFile(), Text(), 0600);
}

void DeleteMaintenanceReport() {
  // Taking the error code keeps a failed removal from throwing while the window closes.
  std::error_code error;
  std::filesystem::remove(MaintenanceReportFile(), error);
}

}  // namespace korvadin
