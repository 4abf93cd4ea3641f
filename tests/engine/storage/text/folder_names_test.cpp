#include "engine/storage/text/folder_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

namespace fs = std::filesystem;

// The temporary folder as the system resolves it (it may sit behind a symbolic link).
std::string Resolved(const test::TTempDir& Dir, const std::string& Sub) {
  return fs::canonical(Dir.Path()).generic_string() + "/" + Sub;
}

TEST(FolderNames, CanonicalNameIsAbsoluteNormalisedAndWithoutTrailingDelimiter) {
  test::TTempDir dir;
  fs::create_directory(dir.Path() + "Data");
  const std::string data = Resolved(dir, "Data");
  const std::string cwd = fs::current_path().generic_string();

  struct {
    std::string Given, Expected;
  } cases[] = {
      {"", ""},
      {"  \t", ""},
      {"/", "/"},
      {"///", "/"},
      {dir.Path() + "Data", data},
      {dir.Path() + "Data/", data},
      {"  " + dir.Path() + "Data\\ ", data},
      {dir.Path() + "./x/../Data//", data},
      {dir.Path() + "DATA", data},                // found ignoring case: only "Data" exists
      {dir.Path() + "Data/New/", data + "/New"},  // a missing folder is still normalised
      {"some\\relative", (cwd == "/" ? "" : cwd) + "/some/relative"},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalFolderName(c.Given), c.Expected) << c.Given;
}

TEST(FolderNames, SameFolderComparesExactlyOnceResolved) {
  test::TTempDir dir;
  fs::create_directory(dir.Path() + "Data");
  fs::create_directory_symlink(dir.Path() + "Data", dir.Path() + "Link");
  EXPECT_TRUE(SameFolder(dir.Path() + "Data", dir.Path() + "data\\ "));
  EXPECT_TRUE(SameFolder(dir.Path() + "Link/", dir.Path() + "Data"));
  EXPECT_FALSE(SameFolder(dir.Path() + "Data", dir.Path() + "Other"));
  // Existing folders are one only where the system says so, however they are spelt.
  fs::create_directory(dir.Path() + "Other");
  EXPECT_FALSE(SameFolder(dir.Path() + "Data", dir.Path() + "Other/"));
  EXPECT_FALSE(SameFolder(dir.Path() + "Link", dir.Path() + "Other"));
  EXPECT_TRUE(SameFolder(dir.Path() + "Link", dir.Path() + "Other/../DATA"));
  EXPECT_TRUE(SameFolder(dir.Path() + "Data/../Link", dir.Path() + "Data"));

  // Once both spellings exist they are two folders, as the file system sees them.
  fs::create_directory(dir.Path() + "DATA");
  EXPECT_FALSE(SameFolder(dir.Path() + "Data", dir.Path() + "DATA"));
  // Folders that do not exist differ in case too.
  EXPECT_FALSE(SameFolder(dir.Path() + "Missing", dir.Path() + "MISSING"));
}

TEST(FolderNames, MemoryFoldersCompareAsTextIgnoringCase) {
  EXPECT_TRUE(SameMemoryFolder("", "  "));
  EXPECT_TRUE(SameMemoryFolder("Work\\Area\\ ", " work/AREA"));
  EXPECT_FALSE(SameMemoryFolder("Work", "Work/Area"));
  EXPECT_FALSE(SameMemoryFolder("", "Work"));
}

}  // namespace
}  // namespace zeltim
