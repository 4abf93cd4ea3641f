/*
 * Checks the file queries and mask search against real files made in a temporary folder, so each
 * expectation rests on what the disk holds. Names are looked up ignoring case, and several cases
 * ask for a spelling that differs from the one on disk. Failure is told apart by return value: -1
 * for timestamps and read-only state, false for the yes-or-no queries, an empty list for searches.
 * Where errno matters it is cleared before the call, so that an earlier error cannot pass for the
 * expected one.
 */
#include "platform/win/file_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <fstream>

#include "platform/win/file_names.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::TTempDir;

// Sets the file's modification time to a local calendar time.
void SetLocalTime(const std::string& Path, int Year, int Month, int Day, int Hour, int Minute,
                  int Second) {
  struct tm local = {};
  local.tm_year = Year - 1900;
  local.tm_mon = Month - 1;
  local.tm_mday = Day;
  local.tm_hour = Hour;
  local.tm_min = Minute;
  local.tm_sec = Second;
  // A negative value makes mktime work out whether daylight saving applies on that date, so the
  // hour given is the hour the file shows in local time.
  local.tm_isdst = -1;
  const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, 0), 0);
}

TEST(FileInfo, DOSTimestampAndPlainFiles) {
  TTempDir dir;
  const std::string path = dir.File("t.dat");
  std::ofstream(path) << "x";
  SetLocalTime(path, 2024, 3, 1, 13, 45, 31);
  // 2024-03-01 13:45:30 (DOS time counts two seconds).
  const int32_t expected =
      static_cast<int32_t>((((2024 - 1980) << 9 | 3 << 5 | 1) << 16) | (13 << 11 | 45 << 5 | 15));
  // The date word is 44 << 9 | 3 << 5 | 1 = 22625 and the time word 13 << 11 | 45 << 5 | 15 =
  // 28079; second 31 is halved to 15, so the odd second is lost.
  EXPECT_EQ(DOSTimestampOfLocalTime(2024, 3, 1, 13, 45, 31), expected);
  EXPECT_EQ(DOSTimestampOf(path), expected);
  EXPECT_EQ(DOSTimestampOf(dir.File("T.DAT")), expected);
  EXPECT_TRUE(IsPlainFile(path));

  // The DOS form cannot hold 1970, but the file still exists.
  SetLocalTime(path, 1970, 1, 2, 0, 0, 0);
  // -1 therefore does not prove that a file is missing; IsPlainFile has to answer that.
  EXPECT_EQ(DOSTimestampOf(path), -1);
  EXPECT_TRUE(IsPlainFile(path));
  EXPECT_EQ(DOSTimestampOfLocalTime(2108, 1, 1, 0, 0, 0), -1);
  // The year has seven bits, so 1980 + 127 = 2107 is the last one. Its top bit makes the packed
  // value negative, which is why only -1 itself, not any negative number, means failure.
  EXPECT_NE(DOSTimestampOfLocalTime(2107, 12, 31, 23, 59, 58), -1);

  EXPECT_EQ(DOSTimestampOf(dir.Path()), -1);
  EXPECT_FALSE(IsPlainFile(dir.Path()));
  EXPECT_EQ(DOSTimestampOf(dir.File("missing")), -1);
  EXPECT_FALSE(IsPlainFile(dir.File("missing")));
}

TEST(FileInfo, ReadOnlyState) {
  TTempDir dir;
  const std::string path = dir.File("t.dat");
  std::ofstream(path) << "x";
  EXPECT_EQ(ReadOnlyStateOf(path), 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(ReadOnlyStateOf(path), 1);
  ASSERT_EQ(chmod(path.c_str(), 0464), 0);  // any write bit makes it writable
  EXPECT_EQ(ReadOnlyStateOf(path), 0);
  errno = 0;
  EXPECT_EQ(ReadOnlyStateOf(dir.File("missing")), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadOnlyStateOf(dir.File("missing/deeper")), -1);
  EXPECT_EQ(errno, ENOENT);
}

// The look at a name that resolving it made already answers for it; a symbolic link is
// followed unless asked not to.
TEST(FileInfo, PathAndStatOfAName) {
  TTempDir dir;
  std::ofstream(dir.File("t.dat")) << "xy";
  // The target is relative to the link's own folder. A link looked at without following reports
  // the length of its target text as its size: 5 for "t.dat", 8 for "gone.dat".
  ASSERT_EQ(symlink("t.dat", dir.File("link.dat").c_str()), 0);
  ASSERT_EQ(symlink("gone.dat", dir.File("dangling.dat").c_str()), 0);
  struct Case {
    const char* Name;
    bool Follow, Found;
    const char* Path;
    mode_t Type;
    off_t Size;
  };
  const Case cases[] = {
      {"t.dat", true, true, "t.dat", S_IFREG, 2},
      {"T.DAT", true, true, "t.dat", S_IFREG, 2},
      {"link.dat", true, true, "link.dat", S_IFREG, 2},
      {"link.dat", false, true, "link.dat", S_IFLNK, 5},
      {"dangling.dat", false, true, "dangling.dat", S_IFLNK, 8},
      {"dangling.dat", true, false, "dangling.dat", 0, 0},
      {"missing.dat", true, false, "missing.dat", 0, 0},
      {"missing/deeper.dat", false, false, "missing/deeper.dat", 0, 0},
  };
  for (const Case& c : cases) {
    std::string path;
    struct stat st = {};
    errno = 0;
    EXPECT_EQ(SystemPathAndStatOf(dir.File(c.Name), path, st, c.Follow), c.Found) << c.Name;
    // The path is filled in even when the look fails: a name found takes its spelling on disk, a
    // missing one stays as given.
    EXPECT_EQ(path, dir.File(c.Path)) << c.Name;
    if (c.Found) {
      EXPECT_EQ(st.st_mode & S_IFMT, c.Type) << c.Name << c.Follow;
      EXPECT_EQ(st.st_size, c.Size) << c.Name << c.Follow;
    } else {
      EXPECT_EQ(errno, ENOENT) << c.Name;
    }
  }
  std::string path;
  struct stat st = {};
  EXPECT_FALSE(SystemPathAndStatOf("", path, st));
  EXPECT_TRUE(path.empty());
}

TEST(FileInfo, FileNamesMatchingAMask) {
  TTempDir dir;
  for (const char* name : {"b.dat", "A.dat", "c.DAT", "d.idx", "e", ".hidden.dat", "f.data"}) {
    std::ofstream(dir.File(name)) << "x";
  }
  // Its name fits "*.dat", yet no search below may return it, since folders are left out.
  ASSERT_EQ(mkdir(dir.File("folder.dat").c_str(), 0777), 0);
  using Names = std::vector<std::string>;
  EXPECT_EQ(FindFileNames(dir.File("*.dat")), (Names{"A.dat", "b.dat", "c.DAT"}));
  EXPECT_EQ(FindFileNames(dir.File("*.*")),
            (Names{"A.dat", "b.dat", "c.DAT", "d.idx", "e", "f.data"}));
  // "?" takes exactly one character, so "f.data" fits while "d.idx" fails on its extension.
  EXPECT_EQ(FindFileNames(dir.File("?.D*")), (Names{"A.dat", "b.dat", "c.DAT", "f.data"}));
  // As in DOS masks, a trailing ".*" also fits a name without a dot.
  EXPECT_EQ(FindFileNames(dir.File("e.*")), (Names{"e"}));
  EXPECT_EQ(FindFileNames(dir.Path() + "*"), FindFileNames(dir.File("*.*")));
  EXPECT_EQ(FindFileNames(dir.File("nothing*")), Names{});
  EXPECT_EQ(FindFileNames(dir.File("missing/*")), Names{});
}

TEST(FileInfo, MaskMatching) {
  EXPECT_TRUE(MatchesFileMask("Giden.DAT", "gIDEN.dat"));
  EXPECT_TRUE(MatchesFileMask("abc", "a*c"));
  EXPECT_TRUE(MatchesFileMask("ac", "a*c"));
  EXPECT_FALSE(MatchesFileMask("abd", "a*c"));
  // The star has to run across the first dot and take "a.b".
  EXPECT_TRUE(MatchesFileMask("a.b.c", "*.c"));
  EXPECT_FALSE(MatchesFileMask("ab", "a?c"));
  EXPECT_TRUE(MatchesFileMask("\xFE.dat", "\xDE.DAT"));  // s-cedilla in either case
}

}  // namespace
}  // namespace zplat
