/*
 * Finds a python3 and runs a script under it through the shell, with the script and its input
 * written to files first and the output read back over a pipe.
 */
#include "tests/support/python_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {

std::string PythonCommand() {
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  if (std::system("command -v python3 >/dev/null 2>&1") == 0) return "python3";
  return {};
}

bool RunPython(const std::string& Script, std::string& Output, const std::string& Input) {
  const std::string python = PythonCommand();
  if (python.empty()) return false;
  // Script and input go through files, so no shell quoting can change them.
  TTempDir dir;
  WriteFileContents(dir.File("check.py"), Script);
  WriteFileContents(dir.File("input.txt"), Input);
  const std::string command =
      python + " " + dir.File("check.py") + " < " + dir.File("input.txt") + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char chunk[256];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) Output.append(chunk, n);
  // pclose waits for the process and gives its exit status, so a script that raises returns false
  // with its traceback already in Output.
  return pclose(pipe) == 0;
}

}  // namespace zeltim::test
