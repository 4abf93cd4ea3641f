// Whole-file reads and writes for tests that set up or inspect files byte for byte.
#pragma once

#include <string>

namespace zeltim::test {

void WriteFileContents(const std::string& Path, const std::string& Content);
std::string ReadFileContents(const std::string& Path);

}  // namespace zeltim::test
