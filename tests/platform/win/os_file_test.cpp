#include "platform/win/os_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::RunInChildProcess;
using zeltim::test::TChildProcess;
using zeltim::test::TTempDir;

void WriteFile(const std::string& Path, const std::string& Content) {
  zeltim::test::WriteFileContents(Path, Content);
}
std::string ReadFile(const std::string& Path) { return zeltim::test::ReadFileContents(Path); }

bool IsSharingError(int Error) { return Error == EAGAIN || Error == EACCES; }

// The errno of a failed opening in a child process, 0 when it succeeded.
int OpenErrorInChild(const std::string& Path, bool ReadOnly, bool Exclusive) {
  return RunInChildProcess([&] {
    const TOSHandle h = FileOpen(Path, ReadOnly, Exclusive);
    return h < 0 ? errno : 0;
  });
}

TEST(OSFile, ShareModesBetweenHandlesAndProcesses) {
  TTempDir dir;
  const std::string path = dir.File("t.dat");
  WriteFile(path, "data");
  struct Case {
    bool FirstExclusive, SecondExclusive, SecondReadOnly, Allowed;
  };
  const Case cases[] = {
      {false, false, false, true}, {false, false, true, true},  {false, true, false, false},
      {false, true, true, false},  {true, false, false, false}, {true, false, true, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    const TOSHandle first = FileOpen(path, false, c.FirstExclusive);
    ASSERT_GT(first, 0);
    // A second handle in this process and an opening in another process see the same rule.
    const TOSHandle second = FileOpen(path, c.SecondReadOnly, c.SecondExclusive);
    const int error = errno;
    EXPECT_EQ(second > 0, c.Allowed) << c.FirstExclusive << c.SecondExclusive;
    if (second > 0) {
      EXPECT_TRUE(FileClose(second));
    } else {
      EXPECT_TRUE(IsSharingError(error)) << error;
    }
    const int childError = OpenErrorInChild(path, c.SecondReadOnly, c.SecondExclusive);
    EXPECT_EQ(childError == 0, c.Allowed);
    if (!c.Allowed) {
      EXPECT_TRUE(IsSharingError(childError)) << childError;
    }
    EXPECT_TRUE(FileClose(first));
  }
  // Once everything is closed, an exclusive opening succeeds again.
  const TOSHandle h = FileOpen(path, false, true);
  EXPECT_GT(h, 0);
  FileClose(h);
}

TEST(OSFile, CreateNeverTruncatesAFileHeldElsewhere) {
  TTempDir dir;
  const std::string path = dir.File("held.dat");
  WriteFile(path, "precious");
  TChildProcess holder([&] { return FileOpen(path, true, false) > 0 ? 0 : errno; });
  ASSERT_EQ(holder.Result(), 0);
  EXPECT_EQ(FileCreate(path), INVALID_OS_HANDLE);
  EXPECT_TRUE(IsSharingError(errno));
  EXPECT_EQ(ReadFile(path), "precious");
  holder.Release();

  // Unheld, creation empties the file and holds it alone.
  const TOSHandle h = FileCreate(path);
  ASSERT_GT(h, 0);
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_NE(OpenErrorInChild(path, true, false), 0);
  EXPECT_TRUE(FileClose(h));
  EXPECT_EQ(OpenErrorInChild(path, true, false), 0);
}

TEST(OSFile, DeleteAndRenameOfAHeldFileFail) {
  TTempDir dir;
  const std::string path = dir.File("held.dat");
  WriteFile(path, "x");
  {
    TChildProcess holder([&] { return FileOpen(path, true, false) > 0 ? 0 : errno; });
    ASSERT_EQ(holder.Result(), 0);
    EXPECT_FALSE(FileDelete(path));
    EXPECT_TRUE(IsSharingError(errno)) << errno;
    EXPECT_FALSE(FileRename(path, dir.File("other.dat")));
    EXPECT_TRUE(IsSharingError(errno)) << errno;
  }
  // A handle of this process holds the file just as well.
  const TOSHandle h = FileOpen(path, true, false);
  EXPECT_FALSE(FileDelete(path));
  FileClose(h);
  EXPECT_TRUE(FileRename(path, dir.File("other.dat")));
  EXPECT_TRUE(FileDelete(dir.File("other.dat")));
  EXPECT_NE(access(dir.File("other.dat").c_str(), F_OK), 0);
  EXPECT_FALSE(FileDelete(dir.File("other.dat")));
  EXPECT_EQ(errno, ENOENT);
}

TEST(OSFile, RenameNeverReplaces) {
  TTempDir dir;
  WriteFile(dir.File("a.dat"), "a");
  WriteFile(dir.File("b.dat"), "b");
  EXPECT_FALSE(FileRename(dir.File("a.dat"), dir.File("b.dat")));
  EXPECT_EQ(errno, EEXIST);
  // Another case of an existing name is that name.
  EXPECT_FALSE(FileRename(dir.File("a.dat"), dir.File("B.DAT")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFile(dir.File("b.dat")), "b");
  // Changing only the case of a name is allowed.
  EXPECT_TRUE(FileRename(dir.File("a.dat"), dir.File("A.dat")));
  EXPECT_EQ(ReadFile(dir.File("A.dat")), "a");
  EXPECT_NE(access(dir.File("a.dat").c_str(), F_OK), 0);
}

// A replacing rename puts the new file under the name in one step, the old one gone, whatever
// the case the old name has; a file held anywhere, either one, a folder or a read-only file is
// not replaced.
TEST(OSFile, ReplaceRenamesOverAnExistingFileUnlessEitherIsHeld) {
  TTempDir dir;
  const std::string target = dir.File("yedek.zbk");
  struct TCase {
    const char* Existing;  // the old file's name, none when empty
    const char* Given;     // the name the replace is given
  };
  for (const TCase& c :
       {TCase{"yedek.zbk", "yedek.zbk"}, TCase{"", "yedek.zbk"}, TCase{"YEDEK.ZBK", "yedek.zbk"}}) {
    SCOPED_TRACE(std::string(c.Existing) + " as " + c.Given);
    const std::string existing = c.Existing[0] == '\0' ? "" : dir.File(c.Existing);
    if (!existing.empty()) WriteFile(existing, "old");
    WriteFile(dir.File("yedek.zbk~new"), "new");
    EXPECT_TRUE(FileReplace(dir.File("yedek.zbk~new"), dir.File(c.Given)));
    EXPECT_EQ(ReadFile(existing.empty() ? target : existing), "new");
    EXPECT_NE(access(dir.File("yedek.zbk~new").c_str(), F_OK), 0);
    unlink((existing.empty() ? target : existing).c_str());
  }
  WriteFile(target, "old");
  WriteFile(dir.File("new"), "new");
  for (const std::string& held : {target, dir.File("new")}) {
    TChildProcess holder([&] { return FileOpen(held, true, false) > 0 ? 0 : errno; });
    ASSERT_EQ(holder.Result(), 0);
    EXPECT_FALSE(FileReplace(dir.File("new"), target));
    EXPECT_TRUE(IsSharingError(errno)) << errno;
  }
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
  EXPECT_FALSE(FileReplace(dir.File("new"), dir.File("folder")));
  EXPECT_EQ(errno, EACCES);
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  EXPECT_FALSE(FileReplace(dir.File("new"), target));
  EXPECT_EQ(errno, EACCES);
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(ReadFile(dir.File("new")), "new");
}

TEST(OSFile, RenameAcrossFileSystemsFails) {
  TTempDir dir;
  struct stat tmp, shm;
  if (stat(dir.Path().c_str(), &tmp) != 0 || stat("/dev/shm", &shm) != 0 ||
      tmp.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system";
  }
  WriteFile(dir.File("a.dat"), "a");
  const std::string target = "/dev/shm/zeltim-rename-" + std::to_string(getpid());
  EXPECT_FALSE(FileRename(dir.File("a.dat"), target));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(ReadFile(dir.File("a.dat")), "a");
  unlink(target.c_str());
}

TEST(OSFile, NamesIgnoreCaseTakeBackslashesAndAreNeverCut) {
  TTempDir dir;
  ASSERT_EQ(mkdir(dir.File("Sub").c_str(), 0777), 0);
  WriteFile(dir.File("Sub/Giden.dat"), "g");
  // "\xFD" is dotless i in the engine's code page: the file's name on disk is UTF-8.
  WriteFile(dir.File("Sub/Ba\xC4\xB1.dat"), "t");
  for (const std::string name :
       {"Sub/Giden.dat", "Sub/giden.DAT", "sub/GIDEN.DAT", "SUB\\giden.dat"}) {
    const TOSHandle h = FileOpen(dir.Path() + name, true, false);
    EXPECT_GT(h, 0) << name;
    char c = 0;
    EXPECT_EQ(FileRead(h, &c, 1), 1);
    EXPECT_EQ(c, 'g');
    FileClose(h);
  }
  const TOSHandle turkish = FileOpen(dir.File("Sub/Ba\xFD.dat"), true, false);
  EXPECT_GT(turkish, 0);
  FileClose(turkish);
  // A name on disk past ASCII can still fold to a plain one: the Kelvin sign is a K.
  WriteFile(dir.File("Sub/\xE2\x84\xAA"
                     "asa.dat"),
            "k");
  const TOSHandle kelvin = FileOpen(dir.File("Sub/KASA.dat"), true, false);
  EXPECT_GT(kelvin, 0);
  char k = 0;
  EXPECT_EQ(FileRead(kelvin, &k, 1), 1);
  EXPECT_EQ(k, 'k');
  FileClose(kelvin);
  // A new file takes the case given; an existing one in another case is replaced, not doubled.
  TOSHandle h = FileCreate(dir.File("sub/NEW.dat"));
  ASSERT_GT(h, 0);
  FileClose(h);
  EXPECT_EQ(access(dir.File("Sub/NEW.dat").c_str(), F_OK), 0);
  h = FileCreate(dir.File("SUB/giden.DAT"));
  ASSERT_GT(h, 0);
  FileClose(h);
  EXPECT_EQ(ReadFile(dir.File("Sub/Giden.dat")), "");
  EXPECT_NE(access(dir.File("Sub/giden.DAT").c_str(), F_OK), 0);

  EXPECT_EQ(FileOpen(dir.File(std::string(300, 'a')), true, false), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(FileCreate(dir.Path() + std::string(5000, 'a')), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(FileCreate(dir.File(std::string("a\0b", 3))), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_NE(access(dir.File("a").c_str(), F_OK), 0);
}

// A name taken as given is made in the case given beside a file of another case, whose
// content stays; an existing file of exactly that name is emptied as FileCreate empties it.
TEST(OSFile, CreateAsGivenLooksForNoOtherCase) {
  TTempDir dir;
  WriteFile(dir.File("Temp1.DAT"), "other case");
  WriteFile(dir.File("temp2.dat"), "same name");
  for (const char* name : {"temp1.dat", "temp2.dat"}) {
    const TOSHandle h = FileCreateAsGiven(dir.Path() + name);
    ASSERT_GT(h, 0) << name;
    EXPECT_EQ(FileWrite(h, "new", 3), 3);
    FileClose(h);
    EXPECT_EQ(ReadFile(dir.File(name)), "new") << name;
  }
  EXPECT_EQ(ReadFile(dir.File("Temp1.DAT")), "other case");
}

// Short names are found in another case by trying their spellings, not by reading the folder:
// the same file must come out either way, the first in byte order when several spellings are
// on disk, and a name past ASCII that folds to the one asked for is still found.
TEST(OSFile, ShortNamesInAnotherCaseAreFoundAsLongOnesAre) {
  struct Case {
    std::vector<std::string> OnDisk;  // each file holds its own name
    std::string Asked;
    std::string Found;  // empty: no file
  };
  const Case cases[] = {
      {{"123.DAT"}, "123.dat", "123.DAT"},
      {{"123.dAT", "123.Dat", "123.dat.x"}, "123.daT", "123.Dat"},
      {{"A1.ix"}, "a1.IX", "A1.ix"},
      // The Kelvin sign, the sharp s and the ligature fi fold to k, ss and fi.
      {{"\xE2\x84\xAA"
        "1.ix"},
       "k1.IX",
       "\xE2\x84\xAA"
       "1.ix"},
      {{"\xC3\x9F.d"}, "SS.d", "\xC3\x9F.d"},
      {{"\xEF\xAC\x81.x"}, "FI.x", "\xEF\xAC\x81.x"},
      {{"124.dat", "12.dat"}, "123.DAT", ""},
  };
  for (const Case& c : cases) {
    TTempDir dir;
    for (const std::string& name : c.OnDisk) WriteFile(dir.File(name), name);
    const TOSHandle h = FileOpen(dir.File(c.Asked), true, false);
    if (c.Found.empty()) {
      EXPECT_EQ(h, INVALID_OS_HANDLE) << c.Asked;
      EXPECT_EQ(errno, ENOENT) << c.Asked;
      continue;
    }
    ASSERT_GT(h, 0) << c.Asked;
    std::string content(64, '\0');
    content.resize(static_cast<size_t>(FileRead(h, content.data(), 64)));
    FileClose(h);
    EXPECT_EQ(content, c.Found) << c.Asked;
  }
}

TEST(OSFile, ReadOnlyFilesAndHandles) {
  TTempDir dir;
  const std::string path = dir.File("ro.dat");
  WriteFile(path, "abc");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // No write bit: writing is refused even to root, reading works.
  EXPECT_EQ(FileOpen(path, false, false), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(FileCreate(path), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(FileDelete(path));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(ReadFile(path), "abc");
  const TOSHandle h = FileOpen(path, true, false);
  ASSERT_GT(h, 0);
  EXPECT_EQ(FileWrite(h, "x", 1), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(FileTruncate(h));
  EXPECT_FALSE(FileFlush(h));
  char buffer[8] = {};
  EXPECT_EQ(FileRead(h, buffer, 8), 3);
  FileClose(h);
  EXPECT_EQ(ReadFile(path), "abc");
  // Renaming does not need write access.
  EXPECT_TRUE(FileRename(path, dir.File("ro2.dat")));

  // A folder is not a file.
  EXPECT_EQ(FileOpen(dir.Path(), true, false), INVALID_OS_HANDLE);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(FileCreate(dir.Path()), INVALID_OS_HANDLE);
  EXPECT_FALSE(FileDelete(dir.Path()));
  EXPECT_EQ(errno, EACCES);
}

TEST(OSFile, AnOpeningAsAllowedTellsWhatTheFileAllows) {
  TTempDir dir;
  WriteFile(dir.File("rw.dat"), "abc");
  WriteFile(dir.File("ro.dat"), "abc");
  ASSERT_EQ(chmod(dir.File("ro.dat").c_str(), 0444), 0);
  struct Case {
    const char* Name;
    bool ReadOnly, Marked, Writable;
  };
  const Case cases[] = {
      {"rw.dat", false, false, true},
      {"RW.DAT", false, false, true},  // found in another case
      {"rw.dat", true, false, false},
      {"ro.dat", false, true, false},  // no write bit: reading only, also for root
      {"ro.dat", true, true, false},
  };
  for (const Case& c : cases) {
    bool marked = !c.Marked;
    bool writable = !c.Writable;
    const TOSHandle h = FileOpenAsAllowed(dir.File(c.Name), c.ReadOnly, false, marked, writable);
    ASSERT_GT(h, 0) << c.Name;
    EXPECT_EQ(marked, c.Marked) << c.Name << c.ReadOnly;
    EXPECT_EQ(writable, c.Writable) << c.Name << c.ReadOnly;
    EXPECT_EQ(FileWrite(h, "x", 1), c.Writable ? 1 : -1) << c.Name << c.ReadOnly;
    EXPECT_TRUE(FileClose(h));
  }
  EXPECT_EQ(ReadFile(dir.File("ro.dat")), "abc");
  // The share modes hold as for FileOpen.
  bool marked = false;
  bool writable = false;
  const TOSHandle held = FileOpenAsAllowed(dir.File("rw.dat"), false, true, marked, writable);
  ASSERT_GT(held, 0);
  EXPECT_EQ(FileOpenAsAllowed(dir.File("rw.dat"), true, false, marked, writable),
            INVALID_OS_HANDLE);
  EXPECT_TRUE(IsSharingError(errno));
  EXPECT_TRUE(FileClose(held));
  // Whatever stops the look at a name, it reads as missing.
  for (const std::string& missing :
       {dir.File("missing.dat"), dir.File("missing/deeper.dat"), dir.File("rw.dat/below")}) {
    errno = 0;
    EXPECT_EQ(FileOpenAsAllowed(missing, false, false, marked, writable), INVALID_OS_HANDLE);
    EXPECT_EQ(errno, ENOENT) << missing;
  }
}

TEST(OSFile, AHeldFileIsDeletedOnlyUnderItsOwnName) {
  TTempDir dir;
  const std::string path = dir.File("held.dat");
  const TOSHandle h = FileCreate(path);
  ASSERT_GT(h, 0);
  // Behind the engine's back the held file moved and another took its name: that one stays.
  ASSERT_EQ(rename(path.c_str(), dir.File("moved.dat").c_str()), 0);
  WriteFile(path, "other");
  EXPECT_FALSE(FileDeleteHeld(h, path));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ReadFile(path), "other");
  EXPECT_FALSE(FileDeleteHeld(h, dir.File("missing.dat")));
  EXPECT_EQ(errno, ENOENT);
  // Under its own name, in any case, the held file goes while its handle still works.
  EXPECT_TRUE(FileDeleteHeld(h, dir.File("MOVED.DAT")));
  EXPECT_NE(access(dir.File("moved.dat").c_str(), F_OK), 0);
  EXPECT_EQ(FileWrite(h, "x", 1), 1);
  EXPECT_TRUE(FileClose(h));
  EXPECT_FALSE(FileDeleteHeld(h, path));
  EXPECT_EQ(errno, EBADF);
  // A handle for reading only deletes nothing.
  bool marked = false;
  bool writable = false;
  const TOSHandle reader = FileOpenAsAllowed(path, true, false, marked, writable);
  ASSERT_GT(reader, 0);
  EXPECT_FALSE(FileDeleteHeld(reader, path));
  EXPECT_TRUE(FileClose(reader));
  EXPECT_EQ(ReadFile(path), "other");
}

TEST(OSFile, SeekReadWriteTruncate) {
  TTempDir dir;
  const TOSHandle h = FileCreate(dir.File("rw.dat"));
  ASSERT_GT(h, 0);
  EXPECT_EQ(FileWrite(h, "0123456789", 10), 10);
  EXPECT_EQ(FileSeek(h, -4, 2), 6);
  EXPECT_TRUE(FileTruncate(h));
  EXPECT_EQ(FileSeek(h, 0, 2), 6);
  EXPECT_EQ(FileSeek(h, 2, 0), 2);
  EXPECT_EQ(FileSeek(h, 1, 1), 3);
  char buffer[10] = {};
  EXPECT_EQ(FileRead(h, buffer, 10), 3);
  EXPECT_EQ(std::string(buffer, 3), "345");
  EXPECT_EQ(FileRead(h, buffer, 10), 0);
  // A read at a position leaves the current one alone, and stops at the end as FileRead does.
  EXPECT_EQ(FileSeek(h, 1, 0), 1);
  EXPECT_EQ(FileReadAt(h, 4, buffer, 10), 2);
  EXPECT_EQ(std::string(buffer, 2), "45");
  EXPECT_EQ(FileReadAt(h, 6, buffer, 10), 0);
  EXPECT_EQ(FileReadAt(h, -1, buffer, 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(FileRead(h, buffer, 1), 1);
  EXPECT_EQ(buffer[0], '1');
  // So does a write at a position, and a truncation to a size; a write past the end grows the
  // file, a truncation past it too.
  EXPECT_EQ(FileWriteAt(h, 1, "ab", 2), 2);
  EXPECT_EQ(FileWriteAt(h, 7, "z", 1), 1);
  EXPECT_EQ(FileWriteAt(h, -1, "x", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(FileSeek(h, 0, 1), 2);
  EXPECT_EQ(FileReadAt(h, 0, buffer, 10), 8);
  EXPECT_EQ(std::string(buffer, 8), std::string("0ab345\0z", 8));
  EXPECT_TRUE(FileTruncateAt(h, 5));
  EXPECT_EQ(FileSeek(h, 0, 1), 2);
  EXPECT_EQ(FileSeek(h, 0, 2), 5);
  EXPECT_TRUE(FileTruncateAt(h, 6));
  EXPECT_EQ(FileReadAt(h, 0, buffer, 10), 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("0ab34\0", 6));
  EXPECT_EQ(FileSeek(h, 1, 0), 1);
  EXPECT_EQ(FileRead(h, buffer, 1), 1);
  EXPECT_EQ(buffer[0], 'a');
  EXPECT_EQ(FileSeek(h, -1, 0), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(FileSeek(h, 0, 3), -1);
  // Positions past 4 GB work.
  EXPECT_EQ(FileSeek(h, 5'000'000'000LL, 0), 5'000'000'000LL);
  EXPECT_TRUE(FileFlush(h));
  EXPECT_TRUE(FileClose(h));
  // A closed or unknown handle is refused.
  EXPECT_FALSE(FileClose(h));
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(FileRead(h, buffer, 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(FileWrite(0, "x", 1), -1);
  EXPECT_EQ(FileSeek(-1, 0, 0), -1);
}

}  // namespace
}  // namespace zplat
