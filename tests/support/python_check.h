// Runs Python scripts from tests that check the engine against references nobody here wrote:
// Python's standard library (zlib, datetime, decimal...). Tests skip when there is no python3.
#pragma once

#include <string>

namespace zeltim::test {

// The system's python3 (faster to start than a version manager's shim), else the one on the
// PATH; empty when there is none.
std::string PythonCommand();

// Runs Script with Input on its standard input; Output receives what it printed on either
// stream. True when it exits with 0.
bool RunPython(const std::string& Script, std::string& Output, const std::string& Input = "");

}  // namespace zeltim::test
