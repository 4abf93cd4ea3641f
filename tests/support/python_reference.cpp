/*
 * Finds a python3 and runs a script handed over on the shell's command line, collecting what it
 * prints through a pipe.
 */
#include "tests/support/python_reference.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zeltim::test {

std::string PythonCommand() {
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  if (std::system("command -v python3 >/dev/null 2>&1") == 0) return "python3";
  return {};
}

bool RunPython(const std::string& Script, std::string& Output) {
  const std::string command = PythonCommand() + " -c '" + Script + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) Output.append(chunk, n);
  // Output keeps its text on failure too, so a caller can show the script's error.
  return pclose(pipe) == 0;
}

}  // namespace zeltim::test
