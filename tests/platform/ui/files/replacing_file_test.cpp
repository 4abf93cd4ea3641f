/*
 * Checks that a file is replaced whole or not at all. New content goes to a temporary in the
 * target's own folder and takes the target's place only on Commit. One test compares folder
 * listings, contents and permission bits after a drop, a commit and a failure; the other kills a
 * forked writer again and again and reads what is left under the target's name.
 */
#include "platform/ui/files/replacing_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// Sorted because readdir promises no order. A folder that can't be opened also gives an empty
// list.
std::vector<std::string> FolderEntries(const std::string& Folder) {
  std::vector<std::string> Names;
  DIR* Dir = opendir(Folder.c_str());
  if (!Dir) return Names;
  while (const dirent* Entry = readdir(Dir)) {
    const std::string Name = Entry->d_name;
    if (Name != "." && Name != "..") Names.push_back(Name);
  }
  closedir(Dir);
  std::sort(Names.begin(), Names.end());
  return Names;
}

// A failed stat gives 0, so a missing file fails the mode checks below.
mode_t ModeOf(const std::string& Name) {
  struct stat Info;
  return stat(Name.c_str(), &Info) == 0 ? Info.st_mode & 07777 : 0;
}

TEST(ReplacingFile, ReplacesOnlyOnCommitAndNeverLeavesATemporary) {
  TTempDir Dir;
  const std::string Name = Dir.File("Rapor.pdf");
  WriteFileContents(Name, "eski");
  chmod(Name.c_str(), 0640);
  {
    TReplacingFile File(Name);
    EXPECT_EQ(FolderOfFile(File.TemporaryName()) + "/", Dir.Path());
    File.Write("yarım");
    // The target and the uncommitted temporary.
    EXPECT_EQ(FolderEntries(Dir.Path()).size(), 2u);
  }  // dropped without Commit
  EXPECT_EQ(ReadFileContents(Name), "eski");
  EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"Rapor.pdf"});

  {
    TReplacingFile File(Name);
    File.Write("yeni ");
    File.Write("içerik");
    File.Commit();
    EXPECT_TRUE(File.Committed());
  }
  EXPECT_EQ(ReadFileContents(Name), "yeni içerik");
  EXPECT_EQ(ModeOf(Name), 0640u);  // an existing file keeps its permissions
  ReplaceFileContents(Dir.File("yeni.csv"), "a;b\n", 0600);
  EXPECT_EQ(ModeOf(Dir.File("yeni.csv")), 0600u);
  // umask can only be read by setting it, so the second call puts the old mask back at once. With
  // 022 the default mode expected below is 0644.
  const mode_t Mask = umask(022);
  umask(Mask);
  ReplaceFileContents(Dir.File("varsayılan.txt"), "");
  EXPECT_EQ(ModeOf(Dir.File("varsayılan.txt")), 0666 & ~Mask);
  EXPECT_EQ(FolderEntries(Dir.Path()),
            (std::vector<std::string>{"Rapor.pdf", "varsayılan.txt", "yeni.csv"}));

  // Failures raise, leave whatever was there and no temporary: a rename over a folder, a
  // missing folder.
  mkdir(Dir.File("klasor").c_str(), 0755);
  EXPECT_THROW(ReplaceFileContents(Dir.File("klasor"), "x"), EFileWriteError);
  EXPECT_THROW(ReplaceFileContents(Dir.File("yok/dosya.txt"), "x"), EFileWriteError);
  EXPECT_EQ(FolderEntries(Dir.Path()),
            (std::vector<std::string>{"Rapor.pdf", "klasor", "varsayılan.txt", "yeni.csv"}));
  EXPECT_TRUE(FolderEntries(Dir.File("klasor")).empty());
  try {
    ReplaceFileContents(Dir.File("yok/dosya.txt"), "x");
  } catch (const EFileWriteError& Error) {
    EXPECT_NE(Error.Message().find("yok/dosya.txt"), std::string::npos) << Error.Message();
  }
}

// A writer killed at any moment leaves the old file or a new one, whole.
TEST(ReplacingFile, WriterKilledAtRandomLeavesOneWholeFile) {
  TTempDir Dir;
  const std::string Name = Dir.File("Yedek.zip");
  // The leading number lets the parent rebuild the exact bytes it should find. Lengths differ
  // between neighbours (generation 1 has 205000 z's, 13 has 200000 again), so a cut or mixed file
  // doesn't match.
  const auto Payload = [](int Generation) {
    return std::to_string(Generation) + ":" + std::string(200000 + Generation % 13 * 5000, 'z') +
           "#";
  };
  ReplaceFileContents(Name, Payload(0));
  std::mt19937 Random(11);
  int Last = 0;
  for (int Round = 0; Round < 30; ++Round) {
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      // The loop has no end of its own; the parent's SIGKILL stops it.
      for (int Generation = Last + 1;; ++Generation) {
        // Written in pieces, so a kill can land between them.
        TReplacingFile File(Name);
        const std::string Bytes = Payload(Generation);
        for (size_t At = 0; At < Bytes.size(); At += 4096) File.Write(Bytes.substr(At, 4096));
        File.Commit();
      }
    }
    usleep(Random() % 30000);
    kill(Child, SIGKILL);
    int Status = 0;
    // Once the child is reaped, it can't replace the file while it is being read.
    waitpid(Child, &Status, 0);
    const std::string Content = ReadFileContents(Name);
    const int Generation = std::stoi(Content.substr(0, Content.find(':')));
    ASSERT_EQ(Content, Payload(Generation)) << "round " << Round;
    // Equal when the kill came before the round's first commit.
    ASSERT_GE(Generation, Last);
    Last = Generation;
  }
}

}  // namespace
}  // namespace zplat
