#include "platform/win/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/win/os_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::TTempDir;

bool Opens(const std::string& Path) {
  const TOSHandle handle = FileOpen(Path, true, false);
  if (handle < 0) return false;
  FileClose(handle);
  return true;
}

bool Creates(const std::string& Path) {
  const TOSHandle handle = FileCreate(Path);
  if (handle < 0) return false;
  FileClose(handle);
  return true;
}

// Inside a scope the names this thread makes, renames and deletes are found ignoring case as
// on the disk, though the folder was read before they changed; a name another writer adds is
// found by its exact spelling at once and in another case once the scope is over.
TEST(FolderListing, AScopeFollowsItsOwnChangesAndIsForgottenAfter) {
  TTempDir dir;
  ASSERT_EQ(mkdir(dir.File("Sub").c_str(), 0777), 0);
  zeltim::test::WriteFileContents(dir.File("Sub/Giden.dat"), "g");
  {
    const TFolderListingScope scope;
    EXPECT_TRUE(Opens(dir.File("sub/GIDEN.DAT")));

    ASSERT_TRUE(Creates(dir.File("Sub/New.dat")));
    EXPECT_TRUE(Opens(dir.File("Sub/NEW.DAT")));

    ASSERT_TRUE(FileRename(dir.File("Sub/New.dat"), dir.File("Sub/Moved.dat")));
    EXPECT_TRUE(Opens(dir.File("SUB/moved.DAT")));
    EXPECT_FALSE(Opens(dir.File("Sub/new.DAT")));
    EXPECT_EQ(errno, ENOENT);

    // Once deleted, the name is free: a creation in another case takes the case given.
    ASSERT_TRUE(FileDelete(dir.File("Sub/Moved.dat")));
    ASSERT_TRUE(Creates(dir.File("Sub/MOVED.dat")));
    EXPECT_EQ(access(dir.File("Sub/MOVED.dat").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.File("Sub/Moved.dat").c_str(), F_OK), 0);

    zeltim::test::WriteFileContents(dir.File("Sub/Other.dat"), "o");
    EXPECT_TRUE(Opens(dir.File("Sub/Other.dat")));
    {
      // An inner scope ends without dropping what the outer one read.
      const TFolderListingScope inner;
    }
    EXPECT_FALSE(Opens(dir.File("Sub/OTHER.dat")));
  }
  EXPECT_TRUE(Opens(dir.File("Sub/OTHER.dat")));
}

}  // namespace
}  // namespace zplat
