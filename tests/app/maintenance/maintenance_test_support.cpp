/*
 * Reads the whole maintenance report and cuts it at each CR LF into lines without their endings.
 */
#include "tests/app/maintenance/maintenance_test_support.h"

#include "app/data/data_layout.h"
#include "tests/support/file_contents.h"

namespace korvadin::test {

std::vector<std::string> MaintenanceReportLines() {
  std::vector<std::string> lines;
  const std::string text = zeltim::test::ReadFileContents(MaintenanceReportFile());
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    // Text after the last CR LF is dropped: "a\r\nb" gives just "a".
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace korvadin::test
