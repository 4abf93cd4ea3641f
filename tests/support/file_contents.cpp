/*
 * Moves whole files to and from strings in binary mode; a file that cannot be opened reads as an
 * empty string.
 */
#include "tests/support/file_contents.h"

#include <fstream>
#include <sstream>

namespace zeltim::test {

void WriteFileContents(const std::string& Path, const std::string& Content) {
  std::ofstream(Path, std::ios::binary) << Content;
}

std::string ReadFileContents(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace zeltim::test
