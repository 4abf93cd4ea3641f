/*
 * Creates a uniquely named directory and, on destruction, reports census findings as test failures
 * before deleting it.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/table_census.h"

namespace zeltim::test {

TTempDir::TTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/zeltim-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so base holds the real name only after this call.
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FPath = base + "/";
}

TTempDir::~TTempDir() {
  if (FCensus && TableCensusAtRemoval()) {
    // An exception leaving a destructor would terminate the program, so it becomes a test failure.
    try {
      std::string report;
      for (const std::string& line : FolderCensus(FPath)) report += "\n  " + line;
      if (!report.empty()) ADD_FAILURE() << "Table census of the test's folder:" << report;
    } catch (const std::exception& E) {
      ADD_FAILURE() << "Table census of the test's folder failed: " << E.what();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

}  // namespace zeltim::test
