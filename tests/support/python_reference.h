// Python's standard library as a reference nobody here wrote: tests hand it a short script
// (zlib, datetime) and compare its output with the engine's. Tests skip when it is missing.
#pragma once

#include <string>

namespace zeltim::test {

// The system's python3 (faster to start than a version manager's shim), else the one on
// the PATH; empty when there is none.
std::string PythonCommand();

// Runs Script with `python3 -c`; the script is passed inside single quotes, so it must hold
// none. Output receives what it writes to stdout and stderr; false when it fails.
bool RunPython(const std::string& Script, std::string& Output);

}  // namespace zeltim::test
