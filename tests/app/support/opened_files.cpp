/*
 * Puts a small shell script named xdg-open ahead of the real one on the PATH, and reads back what
 * it was asked to open. The script appends its first argument to a log named after itself, one
 * line for each call, so the log lies beside it. Both reading and teardown wait first for openers
 * still running.
 */
#include "tests/app/support/opened_files.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/ui/shell/shell.h"
#include "tests/support/file_contents.h"

namespace korvadin::test {

TOpenedFiles::TOpenedFiles(int ExitStatus) {
  const std::string opener = FDir.File("xdg-open");
  zeltim::test::WriteFileContents(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\nexit " +
                                              std::to_string(ExitStatus) + "\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  if (const char* path = getenv("PATH")) FSavedPath = path;
  setenv("PATH", (FDir.Path() + ":" + FSavedPath).c_str(), 1);
}

TOpenedFiles::~TOpenedFiles() {
  // Openers still running write into FDir, so they must end before the PATH is put back and the
  // folder is destroyed.
  zplat::WaitForOpeners();
  setenv("PATH", FSavedPath.c_str(), 1);
}

std::vector<std::string> TOpenedFiles::Files() {
  zplat::WaitForOpeners();
  const std::string log = FDir.File("xdg-open.log");
  std::vector<std::string> files;
  if (!std::filesystem::exists(log)) return files;
  std::istringstream lines(zeltim::test::ReadFileContents(log));
  for (std::string line; std::getline(lines, line);) files.push_back(line);
  return files;
}

}  // namespace korvadin::test
