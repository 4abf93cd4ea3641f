#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "platform/win/os_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::RunInChildProcess;
using zeltim::test::TTempDir;

TEST(FileCreateNew, CreatesOnlyAMissingFileAndHoldsItAlone) {
  TTempDir dir;
  const std::string path = dir.File("list.lck");
  const TOSHandle h = FileCreateNew(path);
  ASSERT_GT(h, 0);
  ASSERT_EQ(FileWrite(h, "abc", 3), 3);
  // Held exclusively: another process can neither open nor create it.
  EXPECT_NE(RunInChildProcess([&] { return FileOpen(path, true, false) > 0 ? 0 : errno; }), 0);
  EXPECT_TRUE(FileClose(h));

  // Existing, in any letter case: refused without touching the content.
  EXPECT_EQ(FileCreateNew(path), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(FileCreateNew(dir.File("LIST.LCK")), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EEXIST);
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "abc");
}

}  // namespace
}  // namespace zplat
