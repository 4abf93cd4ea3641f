// The maintenance window's report: a heading, its dash line and one verdict line per table,
// kept as "BS.txt" in the data root (UTF-8, lines ended by CR LF) until the window closes.
#pragma once

#include <string>
#include <vector>

namespace korvadin {

inline constexpr const char* REPORT_HEADING = " İ Ş L E M   T A M A M L A N D I ";
inline constexpr const char* REPORT_SOUND = "TABLO SAĞLAM  --> ";
inline constexpr const char* REPORT_DAMAGED = "!!!TABLO BOZUK  --> ";
inline constexpr const char* REPORT_REPAIRED = "!!!TABLO ONARILDI  --> ";
// What an optimising run shows in place of a report.
inline constexpr const char* OPTIMIZE_DONE = "\r\n İ Ş L E M   T A M A M L A N D I .";

// The heading's underline: 31 dashes with a blank between each two.
std::string ReportDashLine();

class TMaintenanceReport {
 public:
  // The heading and its dash line, nothing else yet.
  TMaintenanceReport();

  // A table's verdict: Verdict (one of the texts above) followed by the table file's path.
  void AddVerdict(const char* Verdict, const std::string& DataFile);
  // The heading, the dash line and the verdicts, every line ended by CR LF.
  std::string Text() const;
  // Writes Text as the report file, readable by the user alone, replacing an older one whole.
  void Write() const;

 private:
  std::vector<std::string> FLines;
};

// Removes the report file when there is one.
void DeleteMaintenanceReport();

}  // namespace korvadin
