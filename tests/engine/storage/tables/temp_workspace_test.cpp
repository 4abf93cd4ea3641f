// A process's own folder of temporary files: gone with everything in it when its owner ends
// it, left alone while its owner lives, and removed by a later sweep once its owner is dead,
// except what the engine does not put there.
#include "engine/storage/tables/temp_workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/engine/storage/tables/table_test_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zeltim::test {
namespace {

std::set<std::string> Entries(const std::string& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The folder's name without its parent and delimiter.
std::string LeafOf(const std::string& Folder) {
  return std::filesystem::path(Folder).parent_path().filename().string();
}

// A workspace made in Parent by a child process that then ends without clearing it up, with
// the file "12340.dat" in it and, with Subfolder, a folder "sub" too; the workspace's name.
std::string DeadWorkspace(const std::string& Parent, bool Subfolder) {
  const std::string base = Parent + "dead-name";
  EXPECT_EQ(RunInChildProcess([&] {
              ForgetInheritedFiles();
              // Left to the process's end, as a killed process leaves it.
              auto* workspace = new TTempWorkspace(Parent);
              WriteFileContents(workspace->Folder() + "12340.dat", "a new table's first part");
              if (Subfolder) std::filesystem::create_directory(workspace->Folder() + "sub");
              WriteFileContents(base, LeafOf(workspace->Folder()));
              return 0;
            }),
            0);
  const std::string name = ReadFileContents(base);
  std::filesystem::remove(base);
  return name;
}

using TempWorkspaceTest = TableTest;

TEST_F(TempWorkspaceTest, TheOwnerRemovesItsFolderWithTheFilesInIt) {
  const std::string parent = FDir.Path();
  const std::set<std::string> before = Entries(parent);
  {
    const TTempWorkspace workspace(parent);
    EXPECT_EQ(workspace.Folder().rfind(parent + "zeltim-tmp-", 0), 0u) << workspace.Folder();
    EXPECT_TRUE(std::filesystem::is_directory(workspace.Folder()));
    EXPECT_TRUE(std::filesystem::exists(parent + LeafOf(workspace.Folder()) + ".own"));
    WriteFileContents(workspace.Folder() + "12340.dat", "a new table");
    WriteFileContents(workspace.Folder() + "zeltim.lck", "its directory's lock file");
    const TTempWorkspace second(parent);
    EXPECT_NE(second.Folder(), workspace.Folder());
  }
  EXPECT_EQ(Entries(parent), before);
}

TEST_F(TempWorkspaceTest, ASweepRemovesTheWorkspacesOfDeadProcessesOnly) {
  const std::string parent = FDir.Path();
  const std::set<std::string> before = Entries(parent);
  const TTempWorkspace live(parent);
  // A workspace being made sweeps first: the one with a folder in it stays all the same.
  const std::string deadWithFolder = DeadWorkspace(parent, true);
  const std::string dead = DeadWorkspace(parent, false);
  ASSERT_TRUE(std::filesystem::exists(parent + dead + "/12340.dat"));

  RemoveDeadTempWorkspaces(parent);
  std::set<std::string> expected = before;
  expected.insert(LeafOf(live.Folder()));
  expected.insert(LeafOf(live.Folder()) + ".own");
  // What the engine never makes there keeps its folder and the folder's mark.
  expected.insert(deadWithFolder);
  expected.insert(deadWithFolder + ".own");
  EXPECT_EQ(Entries(parent), expected);
  EXPECT_EQ(Entries(parent + deadWithFolder), std::set<std::string>{"sub"});

  std::filesystem::remove(parent + deadWithFolder + "/sub");
  RemoveDeadTempWorkspaces(parent);
  expected.erase(deadWithFolder);
  expected.erase(deadWithFolder + ".own");
  EXPECT_EQ(Entries(parent), expected);
}

}  // namespace
}  // namespace zeltim::test
