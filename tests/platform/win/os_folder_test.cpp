// Folders made only where no entry is, in any letter case, and removed only when empty.
#include "platform/win/os_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::TTempDir;

TEST(OsFolder, MakesOnlyAMissingFolderAndRemovesOnlyAnEmptyOne) {
  TTempDir dir;
  const std::string folder = dir.File("Work");
  ASSERT_TRUE(FolderCreate(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // Taken, in any letter case, or by a file.
  for (const std::string& taken : {folder, dir.File("WORK"), dir.File("plain")}) {
    SCOPED_TRACE(taken);
    if (taken == dir.File("plain")) std::ofstream(taken) << "a file";
    EXPECT_FALSE(FolderCreate(taken));
    EXPECT_EQ(errno, EEXIST);
  }

  std::ofstream(folder + "/inside") << "kept";
  EXPECT_FALSE(FolderRemove(folder));
  EXPECT_EQ(errno, ENOTEMPTY);
  EXPECT_TRUE(std::filesystem::exists(folder + "/inside"));
  std::filesystem::remove(folder + "/inside");
  EXPECT_TRUE(FolderRemove(dir.File("work")));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_FALSE(FolderRemove(folder));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace zplat
