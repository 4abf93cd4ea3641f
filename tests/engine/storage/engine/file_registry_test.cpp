/*
 * Drives the engine's list of files, in memory and on disk, through create, open, share, lock,
 * rename, delete and close. One TBaseFile stands for a file and serves several users, each with a
 * handle of its own; CreateFile and OpenFile return a positive handle or a negated error code. The
 * last CloseFile decides what remains: a memory file stays listed with its content, a disk file
 * leaves the list, and a temporary one is deleted. The rules are checked within one engine first
 * and then between processes by forking.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/os/base_file.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

// Gives each test a new engine and a directory of its own, so the first handle of a file is 1
// whatever other tests did.
class FileRegistryTest : public ::testing::Test {
 protected:
  int32_t Create(const std::string& Name, bool IsMemory, TBaseFile*& File, bool Temporary = false) {
    return Engine.CreateFile(Name, IsMemory, File, Temporary, false);
  }
  // OpenFile also answers through its marked and read-only arguments. This helper drops both
  // answers, so tests that need them call OpenFile directly.
  int32_t Open(const std::string& Name, bool IsMemory, TBaseFile*& File, bool Exclusive = false,
               bool ReadOnly = false) {
    bool marked = false;
    return Engine.OpenFile(Name, IsMemory, File, marked, ReadOnly, Exclusive, false, false);
  }
  // The stream is a temporary that closes at the end of the statement, so the content is written
  // out before a test opens the file.
  void WriteDiskFile(const std::string& Name, const std::string& Content) {
    std::ofstream(Name, std::ios::binary) << Content;
  }

  TDataEngine Engine;
  test::TTempDir Dir;
};

TEST_F(FileRegistryTest, MemoryFileSharingRules) {
  TBaseFile* created = nullptr;
  TBaseFile* other = nullptr;
  ASSERT_EQ(Create("Memory/a.dat", true, created), 1);
  // A creation holds the file alone until its handle closes.
  EXPECT_EQ(Open("Memory/a.dat", true, other), -ZELTIM_OSEACCES);
  EXPECT_EQ(Create("Memory/a.dat", true, other), -ZELTIM_OSEACCES);
  EXPECT_EQ(Engine.CloseFile(created, true, 1), 0);

  TBaseFile* first = nullptr;
  TBaseFile* second = nullptr;
  const int32_t h1 = Open("Memory/a.dat", true, first);
  const int32_t h2 = Open(" memory/A.DAT  ", true, second);  // blanks and case do not matter
  EXPECT_EQ(first, created);
  EXPECT_EQ(second, created);
  // The creation had handle 1. Numbers go on counting after a close, so the two users get 2 and 3.
  EXPECT_EQ(h1, 2);
  EXPECT_EQ(h2, 3);
  EXPECT_EQ(created->UseCount(), 2);
  // Exclusive open, rename and delete each need the file to themselves, so all three are refused
  // while two users hold it.
  EXPECT_EQ(Open("MEMORY/a.dat", true, other, /*Exclusive=*/true), -ZELTIM_OSEACCES);
  EXPECT_EQ(Engine.RenameFile("Memory/a.dat", true, "Memory/b.dat"), -ZELTIM_OSEACCES);
  EXPECT_EQ(Engine.DeleteFile("Memory/a.dat", true), -ZELTIM_OSEACCES);
  EXPECT_EQ(Engine.CloseFile(created, true, h1), 0);
  EXPECT_EQ(Engine.CloseFile(created, true, h2), 0);
  // No handle is open any more: a further close is refused.
  EXPECT_EQ(Engine.CloseFile(created, true, h2), -ZELTIM_OSENOENT);
}

TEST_F(FileRegistryTest, MissingMemoryFilesAreNotFound) {
  TBaseFile* file = nullptr;
  EXPECT_EQ(Open("Memory/none.dat", true, file), -ZELTIM_OSENOENT);
  // A failed open must not hand out an object, so the pointer is still null.
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(Engine.RenameFile("Memory/none.dat", true, "Memory/x.dat"), -ZELTIM_OSENOENT);
  EXPECT_EQ(Engine.DeleteFile("Memory/none.dat", true), -ZELTIM_OSENOENT);
  EXPECT_FALSE(Engine.FileExists("Memory/none.dat", true, false));
  // A null file is answered with the same code as a missing one instead of being dereferenced.
  EXPECT_EQ(Engine.CloseFile(nullptr, true, 1), -ZELTIM_OSENOENT);
}

TEST_F(FileRegistryTest, MemoryFileOutlivesItsLastCloseButATemporaryOneDoesNot) {
  TBaseFile* file = nullptr;
  int32_t h = Create("Memory/keep.dat", true, file);
  ASSERT_GT(h, 0);
  ASSERT_EQ(file->Write(h, "kept", 4), 4);
  Engine.CloseFile(file, true, h);
  EXPECT_TRUE(Engine.FileExists("Memory/KEEP.dat", true, false));
  h = Open("Memory/keep.dat", true, file);
  ASSERT_GT(h, 0);
  char back[4] = {};
  // A new handle starts at offset 0, so the bytes written through the closed one are read back
  // without a seek.
  EXPECT_EQ(file->Read(h, back, 4), 4);
  // The buffer has no terminator, so the length has to be given.
  EXPECT_EQ(std::string(back, 4), "kept");
  Engine.CloseFile(file, true, h);

  h = Create("Memory/temp.dat", true, file, /*Temporary=*/true);
  ASSERT_GT(h, 0);
  // The close is what removes a temporary file; until then it is a normal entry in the list.
  Engine.CloseFile(file, true, h);
  EXPECT_FALSE(Engine.FileExists("Memory/temp.dat", true, false));
  EXPECT_EQ(Open("Memory/temp.dat", true, file), -ZELTIM_OSENOENT);

  // Reset drops every memory file with its content.
  Engine.Reset();
  EXPECT_FALSE(Engine.FileExists("Memory/keep.dat", true, false));
}

TEST_F(FileRegistryTest, RenameAndDeleteOfMemoryFiles) {
  TBaseFile* a = nullptr;
  TBaseFile* b = nullptr;
  Engine.CloseFile(a, true, Create("Memory/a.dat", true, a));
  Engine.CloseFile(b, true, Create("Memory/b.dat", true, b));
  // The target differs from Memory/b.dat only in case, which makes it the same name, and a rename
  // never replaces a file.
  EXPECT_EQ(Engine.RenameFile("Memory/a.dat", true, "MEMORY/B.DAT"), -ZELTIM_OSEACCES);
  EXPECT_EQ(Engine.RenameFile("Memory/a.dat", true, "Memory/c.dat"), 0);
  // The object itself is renamed, so pointers to it stay valid and report the new name.
  EXPECT_EQ(a->FileName(), "Memory/c.dat");
  EXPECT_FALSE(Engine.FileExists("Memory/a.dat", true, false));
  // The renamed file is found at its new place in the sorted list.
  TBaseFile* found = nullptr;
  const int32_t h = Open("memory/C.dat", true, found);
  EXPECT_EQ(found, a);
  Engine.CloseFile(found, true, h);
  EXPECT_EQ(Engine.DeleteFile("Memory/c.dat", true), 0);
  EXPECT_FALSE(Engine.FileExists("Memory/c.dat", true, false));
  EXPECT_TRUE(Engine.FileExists("Memory/b.dat", true, false));
}

TEST_F(FileRegistryTest, FindFileKeepsTheListSorted) {
  // Created out of order and in mixed case. The list ends up as a, B, c, d, E, so the lookups
  // below find indexes 0 to 4.
  const char* names[] = {"m/d", "m/B", "m/a", "m/E", "m/c"};
  for (const char* name : names) {
    TBaseFile* file = nullptr;
    Engine.CloseFile(file, true, Create(name, true, file));
  }
  const char* sorted[] = {"M/A", "m/b", "M/C", "m/d", "m/e"};
  for (int32_t i = 0; i < 5; ++i) {
    int32_t index = -1;
    EXPECT_TRUE(Engine.FindFile(sorted[i], true, index));
    EXPECT_EQ(index, i);
  }
  int32_t index = -1;
  EXPECT_FALSE(Engine.FindFile("m/bb", true, index));
  // On a miss, index is the place where the name belongs: "m/bb" sorts after B at 1 and before c,
  // so it gets 2.
  EXPECT_EQ(index, 2);
}

TEST_F(FileRegistryTest, MemoryFileNamesByMask) {
  // Against the mask used below, c.idx fails on its extension and Other/d.dat on its folder; the
  // other two match although their case differs.
  for (const char* name : {"Memory/b.dat", "Memory/A.DAT", "Memory/c.idx", "Other/d.dat"}) {
    TBaseFile* file = nullptr;
    Engine.CloseFile(file, true, Create(name, true, file));
  }
  struct Case {
    bool IncludePath, IncludeExtensions;
    std::vector<std::string> Names;
  };
  const Case cases[] = {
      {true, true, {"Memory/A.DAT", "Memory/b.dat"}},
      {false, true, {"A.DAT", "b.dat"}},
      {true, false, {"Memory/A", "Memory/b"}},
      {false, false, {"A", "b"}},
  };
  // The leftover entry shows that GetFileNames replaces the content of the list instead of adding
  // to it.
  std::vector<std::string> list{"stale"};
  for (const auto& c : cases) {
    Engine.GetFileNames(true, "memory/*.DAT", c.IncludePath, c.IncludeExtensions, list);
    EXPECT_EQ(list, c.Names);
  }
}

TEST_F(FileRegistryTest, DiskFileNamesByMask) {
  for (const char* name : {"a.dat", "b.DAT", "c.idx"}) WriteDiskFile(Dir.File(name), "");
  std::vector<std::string> list;
  Engine.GetFileNames(false, Dir.File("*.dat"), true, true, list);
  // A directory is read in no fixed order, so the names are sorted before they are compared.
  std::sort(list.begin(), list.end());
  // For disk files the names come without their folder even though the path is asked for, unlike
  // those of memory files.
  EXPECT_EQ(list, (std::vector<std::string>{"a.dat", "b.DAT"}));
  Engine.GetFileNames(false, Dir.File("*.dat"), false, false, list);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileRegistryTest, TemporaryNamesAreNotInUse) {
  for (bool memory : {true, false}) {
    const std::string folder = memory ? "Memory" : Dir.Path();
    const std::string first = Engine.GetTempFileName(folder, ".tmp", memory, false);
    ASSERT_FALSE(first.empty());
    // The last five characters are a counter digit and ".tmp".
    EXPECT_EQ(first.substr(first.size() - 5), "0.tmp");
    TBaseFile* file = nullptr;
    // Creating a file under the first name is what moves the counter on: the second name keeps the
    // stem and goes from 0 to 1. Without this file, 0 would still be free.
    const int32_t h = Create(first, memory, file);
    // Blanks around the folder do not count, so the stem has to come out the same.
    const std::string second = Engine.GetTempFileName(" " + folder + " ", ".tmp", memory, false);
    EXPECT_EQ(second.substr(0, second.size() - 5), first.substr(0, first.size() - 5));
    EXPECT_EQ(second.substr(second.size() - 5), "1.tmp");
    Engine.CloseFile(file, memory, h);
  }
}

TEST_F(FileRegistryTest, DiskFileSharedByTwoUsers) {
  const std::string name = Dir.File("t.dat");
  WriteDiskFile(name, "0123456789");
  TBaseFile* first = nullptr;
  TBaseFile* second = nullptr;
  const int32_t h1 = Open(name, false, first);
  const int32_t h2 = Open(name, false, second);
  ASSERT_EQ(h1, 1);
  ASSERT_EQ(h2, 2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->UseCount(), 2);
  TBaseFile* other = nullptr;
  EXPECT_EQ(Open(name, false, other, /*Exclusive=*/true), -ZELTIM_OSEACCES);
  EXPECT_EQ(Engine.DeleteFile(name, false), -ZELTIM_OSEACCES);
  EXPECT_EQ(Engine.RenameFile(name, false, Dir.File("u.dat")), -ZELTIM_OSEACCES);

  // Each user reads from its own position.
  char back[4] = {};
  // The final 0 measures from the start of the file, so h1 moves to offset 6 while h2 stays at 0.
  // Both calls reach the same object, and only the handle tells the users apart.
  first->Seek(h1, 6, 0);
  EXPECT_EQ(second->Read(h2, back, 4), 4);
  EXPECT_EQ(std::string(back, 4), "0123");
  EXPECT_EQ(first->Read(h1, back, 4), 4);
  EXPECT_EQ(std::string(back, 4), "6789");

  // Both handles can be closed through first, since first and second are the same object. It has
  // to stay usable until h2 is given back.
  EXPECT_EQ(Engine.CloseFile(first, false, h1), 0);
  EXPECT_EQ(Engine.CloseFile(first, false, h2), 0);
  // The closed disk file leaves the registry but still exists on disk.
  int32_t index = 0;
  EXPECT_FALSE(Engine.FindFile(name, false, index));
  EXPECT_TRUE(Engine.FileExists(name, false, false));
}

TEST_F(FileRegistryTest, DiskFilesCreateRenameDelete) {
  const std::string name = Dir.File("n.dat");
  TBaseFile* file = nullptr;
  const int32_t h = Create(name, false, file);
  ASSERT_EQ(h, 1);
  EXPECT_EQ(file->Write(h, "abc", 3), 3);
  Engine.CloseFile(file, false, h);
  EXPECT_TRUE(Engine.FileExists(name, false, false));

  WriteDiskFile(Dir.File("other.dat"), "x");
  // A plain POSIX rename would silently replace an existing target; here the target name has to be
  // free.
  EXPECT_EQ(Engine.RenameFile(name, false, Dir.File("other.dat")), -ZELTIM_OSEACCES);
  EXPECT_EQ(Engine.RenameFile(name, false, Dir.File("m.dat")), 0);
  EXPECT_FALSE(Engine.FileExists(name, false, false));
  EXPECT_EQ(Engine.DeleteFile(Dir.File("m.dat"), false), 0);
  EXPECT_FALSE(Engine.FileExists(Dir.File("m.dat"), false, false));
  EXPECT_EQ(Open(Dir.File("m.dat"), false, file), -ZELTIM_OSENOENT);
  EXPECT_EQ(Engine.DeleteFile(Dir.File("m.dat"), false), -ZELTIM_OSENOENT);

  // A temporary disk file is deleted with its last handle.
  const int32_t t = Engine.CreateFile(Dir.File("tmp.dat"), false, file, true, false);
  ASSERT_GT(t, 0);
  Engine.CloseFile(file, false, t);
  EXPECT_FALSE(Engine.FileExists(Dir.File("tmp.dat"), false, false));
  // So is one opened as temporary, shared or alone, and read-only or not, once its last user
  // closes it.
  for (const bool exclusive : {false, true}) {
    for (const bool readOnly : {false, true}) {
      WriteDiskFile(Dir.File("opened.dat"), "x");
      bool marked = false;
      bool asked = readOnly;
      TBaseFile* first = nullptr;
      const int32_t h1 = Engine.OpenFile(Dir.File("opened.dat"), false, first, marked, asked,
                                         exclusive, true, false);
      ASSERT_GT(h1, 0);
      TBaseFile* second = nullptr;
      // The argument is both request and answer, so it is set again before the second open.
      asked = true;
      // An exclusive open leaves no room for a second user, so 0 stands for no handle. In the
      // shared case the name in capitals has to find the file that is already open.
      const int32_t h2 = exclusive ? 0
                                   : Engine.OpenFile(Dir.File("OPENED.dat"), false, second, marked,
                                                     asked, false, true, false);
      if (!exclusive) {
        ASSERT_GT(h2, 0);
        Engine.CloseFile(second, false, h2);
        EXPECT_TRUE(Engine.FileExists(Dir.File("opened.dat"), false, false));
      }
      Engine.CloseFile(first, false, h1);
      EXPECT_FALSE(Engine.FileExists(Dir.File("opened.dat"), false, false))
          << exclusive << readOnly;
    }
  }
}

TEST_F(FileRegistryTest, ReadOnlyDiskFileOpensReadOnlyAndIsReadAgainAfterTheLastClose) {
  const std::string name = Dir.File("ro.dat");
  WriteDiskFile(name, "abc");
  TBaseFile* file = nullptr;
  // Starts as true so that the check below proves OpenFile writes the flag and does not just leave
  // it alone.
  bool marked = true;
  bool readOnly = false;
  int32_t h = Engine.OpenFile(name, false, file, marked, readOnly, false, false, false);
  ASSERT_GT(h, 0);
  EXPECT_FALSE(marked);
  EXPECT_FALSE(readOnly);
  Engine.CloseFile(file, false, h);

  // Changed while nobody has the file open, so the next open has to look at the permissions again.
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  readOnly = false;
  h = Engine.OpenFile(name, false, file, marked, readOnly, false, false, false);
  ASSERT_GT(h, 0);
  // A request for read-write is lowered to read-only instead of failing; the caller learns this
  // from the flags, and a write then returns -1.
  EXPECT_TRUE(marked);
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(file->Write(h, "x", 1), -1);
  // A second user asking for read-write is told the shared handle is read-only.
  readOnly = false;
  TBaseFile* second = nullptr;
  const int32_t h2 = Engine.OpenFile(name, false, second, marked, readOnly, false, false, false);
  EXPECT_TRUE(readOnly);
  Engine.CloseFile(file, false, h2);
  Engine.CloseFile(file, false, h);
  chmod(name.c_str(), 0644);
}

TEST_F(FileRegistryTest, LocksConflictBetweenUsersOfOneDiskFile) {
  const std::string name = Dir.File("l.dat");
  WriteDiskFile(name, "");
  TBaseFile* file = nullptr;
  const int32_t h1 = Open(name, false, file);
  const int32_t h2 = Open(name, false, file);
  // Covers bytes 100 to 109. So 109 conflicts, while 95 to 99 only touches the range and is
  // granted. Lock takes no handle, so a taken range is refused whichever user asks.
  EXPECT_TRUE(file->Lock(100, 10));
  EXPECT_FALSE(file->Lock(109, 1));
  EXPECT_TRUE(file->Lock(95, 5));
  EXPECT_FALSE(file->Lock(100, 1));
  EXPECT_FALSE(file->Unlock(101, 1));
  EXPECT_FALSE(file->Unlock(100, 99));  // only the exact range unlocks on disk
  EXPECT_TRUE(file->Unlock(100, 10));
  // Byte 105 lay in the range just released, so it can be locked again.
  EXPECT_TRUE(file->Lock(105, 1));
  // Locks far beyond the end of the file work as well.
  EXPECT_TRUE(file->Lock(0x7FFFFFFFC0000000LL, 1024));
  Engine.CloseFile(file, false, h1);
  Engine.CloseFile(file, false, h2);
}

// Runs Child in a forked process with an engine of its own; true when it returned true.
template <typename Body>
bool InChildProcess(Body Child) {
  // The child starts with a copy of the parent's memory, so Child can use captured variables, but
  // changes it makes to them never reach the parent.
  const pid_t pid = fork();
  if (pid == 0) {
    bool ok = false;
    {
      // The inner block destroys this engine before _exit, which runs no destructors.
      TDataEngine engine;
      // The outcome travels as a bool because a failed EXPECT would be noted only in the child's
      // copy of the test state.
      ok = Child(engine);
    }
    // Unlike exit or a return, this skips the cleanup of the copied test program, including the
    // destructors of the fixture.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit status, so it counts as a failure too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FileRegistryTest, SharingAndLocksHoldBetweenProcesses) {
  const std::string name = Dir.File("p.dat");
  WriteDiskFile(name, "data");
  TBaseFile* file = nullptr;
  const int32_t h = Open(name, false, file);
  ASSERT_GT(h, 0);
  // Held by the parent while the child runs: bytes 100 to 109 are taken.
  ASSERT_TRUE(file->Lock(100, 10));

  EXPECT_TRUE(InChildProcess([&](TDataEngine& engine) {
    TBaseFile* mine = nullptr;
    bool marked = false;
    bool readOnly = false;
    if (engine.OpenFile(name, false, mine, marked, readOnly, true, false, false) !=
        -ZELTIM_OSEACCES) {
      return false;  // an exclusive open of a file open elsewhere is refused
    }
    const int32_t handle =
        engine.OpenFile(name, false, mine, marked, readOnly, false, false, false);
    if (handle <= 0) return false;
    // Byte 105 lies in the parent's range and must be refused, while 110 is the first byte past it
    // and must be granted. Both results are kept in variables so that the file can be closed
    // before returning.
    const bool refused = !mine->Lock(105, 1);
    const bool beside = mine->Lock(110, 1);
    engine.CloseFile(mine, false, handle);
    return refused && beside;
  }));
  // The shared handle has to go first, because the exclusive open below needs the file to have no
  // other user.
  Engine.CloseFile(file, false, h);

  // Held exclusively here, the file is closed to the other process.
  const int32_t x = Open(name, false, file, /*Exclusive=*/true);
  ASSERT_GT(x, 0);
  EXPECT_TRUE(InChildProcess([&](TDataEngine& engine) {
    TBaseFile* mine = nullptr;
    bool marked = false;
    bool readOnly = false;
    // Even a shared open is refused now, and so is a delete, although this engine has no entry of
    // its own for the file.
    return engine.OpenFile(name, false, mine, marked, readOnly, false, false, false) ==
               -ZELTIM_OSEACCES &&
           engine.DeleteFile(name, false) == -ZELTIM_OSEACCES;
  }));
  Engine.CloseFile(file, false, x);
}

}  // namespace
}  // namespace zeltim
