/*
 * Runs TEngineFile against memory files and one disk file, checking both what it returns and which
 * engine error it raises. An object gets its name and, for memory, its in-memory flag first, then
 * CreateFile or OpenFile, then the transfers, and CloseFile before DeleteFile. Failed opens, reads
 * and writes raise EZELTIMEngineError with a code and a name, while seeks, sizes and region locks
 * on a closed file just answer 0 or false. A memory file outlives the object that opened it, so
 * the tests delete theirs at the end.
 */
#include "engine/storage/files/engine_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"
#include "tests/support/temp_dir.h"

namespace zeltim {
namespace {

// Expects Body to raise the engine error Code naming Table.
template <typename Body>
void ExpectEngineError(uint16_t Code, const std::string& Table, Body&& Run) {
  try {
    Run();
    // Reached only when Run returns normally. The failure is recorded without ending the test; an
    // exception of another type is not caught here and leaves the helper.
    ADD_FAILURE() << "no error raised, expected " << Code;
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), Code);
    EXPECT_EQ(e.ErrorTableName(), Table);
  }
}

// Leaves the file closed: the caller still has to create or open it, and keeps ownership of File.
TEngineFile* MemoryFile(TEngineFile& File, const std::string& Name) {
  File.SetInMemory(true);
  File.SetFileName(Name);
  return &File;
}

TEST(EngineFile, ShortTransfersRaiseUnlessAllowed) {
  TEngineFile file;
  MemoryFile(file, "Memory/short.dat");
  file.CreateFile();
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Handle(), 1);
  file.Write("abcdef", 6);
  EXPECT_EQ(file.GetSize(), 6);
  file.Seek(2, 0);
  char back[10] = {};
  // Of the 6 bytes written, 4 lie after position 2, so a request for 10 returns 4 when short reads
  // are allowed.
  EXPECT_EQ(file.Read(back, 10, true), 4);
  EXPECT_EQ(std::string(back, 4), "cdef");
  file.Seek(2, 0);
  ExpectEngineError(ZELTIM_READERR, "Memory/short.dat", [&] { file.Read(back, 10, false); });
  // A file that ends early is the engine's own finding: no system error goes with it, even one
  // an earlier call left pending (a repair tells damage from a failing disk by that).
  errno = EIO;
  GetDataEngine()->OSError();
  file.Seek(2, 0);
  try {
    file.Read(back, 10, false);
    ADD_FAILURE() << "no error raised";
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), ZELTIM_READERR);
    EXPECT_EQ(e.OSErrorCode(), 0);
  }
  file.CloseFile();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.BaseFile(), nullptr);
  EXPECT_EQ(file.Handle(), 0);
  // With the file closed, allowing a short read no longer helps: Read raises instead of returning
  // 0 bytes.
  ExpectEngineError(ZELTIM_READERR, "Memory/short.dat", [&] { file.Read(back, 1, true); });
  ExpectEngineError(ZELTIM_WRITEERR, "Memory/short.dat", [&] { file.Write(back, 1); });
  EXPECT_EQ(file.Seek(3, 0), 0);
  EXPECT_EQ(file.GetSize(), 0);
  EXPECT_FALSE(file.LockRegion(0, 1, true));
  file.DeleteFile();
}

TEST(EngineFile, LengthByteStrings) {
  TEngineFile file;
  MemoryFile(file, "Memory/strings.dat");
  file.CreateFile();
  file.WriteString(std::string(300, 'x'));
  file.WriteString("");
  file.WriteString("tail");
  // The length takes one byte, so the 300 characters are cut to 255. An empty string still costs
  // its length byte.
  EXPECT_EQ(file.GetSize(), 1 + 255 + 1 + 1 + 4);
  file.Seek(0, 0);
  std::string text;
  EXPECT_EQ(file.ReadString(text, false), 255);
  EXPECT_EQ(text, std::string(255, 'x'));
  EXPECT_EQ(file.ReadString(text, false), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(file.ReadString(text, false), 4);
  EXPECT_EQ(text, "tail");
  // At the end even the length byte is missing: an error whatever IgnoreLessBytes says.
  ExpectEngineError(ZELTIM_READERR, "Memory/strings.dat", [&] { file.ReadString(text, true); });
  // A length byte promising more than there is.
  file.Seek(0, 2);
  const uint8_t promise = 10;
  file.Write(&promise, 1);
  file.Write("abc", 3);
  // Four bytes back from the end is the length byte 10, followed by the 3 bytes that are really
  // there.
  file.Seek(-4, 2);
  EXPECT_EQ(file.ReadString(text, true), 3);
  EXPECT_EQ(text, "abc");
  file.Seek(-4, 2);
  ExpectEngineError(ZELTIM_READERR, "Memory/strings.dat", [&] { file.ReadString(text, false); });
  file.CloseFile();
  file.DeleteFile();
}

// Gives errors a name that differs from the file name, so that a test can tell which of the two an
// error carries.
class NamedTable : public TEngineFile {
 public:
  std::string ProperFileName() const override { return "customer"; }
};

TEST(EngineFile, RegistryFailuresRaiseWithTheProperName) {
  NamedTable file;
  MemoryFile(file, "Memory/missing.dat");
  ExpectEngineError(ZELTIM_OSENOENT, "customer", [&] { file.OpenFile(); });
  EXPECT_FALSE(file.IsOpen());
  ExpectEngineError(ZELTIM_OSENOENT, "customer", [&] { file.DeleteFile(); });

  file.CreateFile();
  TEngineFile other;
  MemoryFile(other, "MEMORY/missing.dat");
  // The name differs only in case and still finds the same file. It is refused because CreateFile
  // left it open in the first object; after CloseFile the same open succeeds.
  ExpectEngineError(ZELTIM_OSEACCES, "MEMORY/missing.dat", [&] { other.OpenFile(); });
  file.CloseFile();
  other.OpenFile();
  TEngineFile third;
  MemoryFile(third, "Memory/missing.dat");
  third.SetExclusive(true);
  ExpectEngineError(ZELTIM_OSEACCES, "Memory/missing.dat", [&] { third.OpenFile(); });
  // Renaming is refused while another object has the file open, even though this object has closed
  // it.
  ExpectEngineError(ZELTIM_OSEACCES, "customer", [&] { file.RenameFile("Memory/moved.dat"); });
  other.CloseFile();
  file.RenameFile("Memory/moved.dat");
  EXPECT_EQ(file.FileName(), "Memory/moved.dat");
  EXPECT_TRUE(file.Exists());
  file.DeleteFile();
  EXPECT_FALSE(file.Exists());
}

TEST(EngineFile, GetSizeKeepsThePositionAndLocksGoThroughTheSharedObject) {
  TEngineFile a;
  TEngineFile b;
  MemoryFile(a, "Memory/pos.dat");
  MemoryFile(b, "Memory/pos.dat");
  a.CreateFile();
  a.Write("0123456789", 10);
  a.CloseFile();
  a.OpenFile();
  b.OpenFile();
  EXPECT_EQ(a.BaseFile(), b.BaseFile());
  a.Seek(3, 0);
  EXPECT_EQ(a.GetSize(), 10);
  EXPECT_EQ(a.GetPos(), 3);
  EXPECT_TRUE(a.LockRegion(100, 10, true));
  // Byte 105 lies inside the locked range 100 to 109. The lock belongs to the shared object, so b
  // can release what a took, giving the same range.
  EXPECT_FALSE(b.LockRegion(105, 1, true));
  EXPECT_TRUE(b.LockRegion(100, 10, false));
  EXPECT_TRUE(b.LockRegion(105, 1, true));
  a.LockFile();
  // Seek and Read run while the same object holds the file lock, so LockFile must not block its
  // own holder.
  a.Seek(0, 0);
  char c = 0;
  a.Read(&c, 1, false);
  a.UnlockFile();
  EXPECT_EQ(c, '0');
  a.CloseFile();
  b.CloseFile();
  a.DeleteFile();
}

TEST(EngineFile, DiskFileWritesAndReadOnlyFailures) {
  test::TTempDir dir;
  TEngineFile file;
  file.SetFileName(dir.File("disk.dat"));
  ExpectEngineError(ZELTIM_OSENOENT, dir.File("disk.dat"), [&] { file.OpenFile(); });
  file.CreateFile();
  file.WriteString("disk");
  file.Flush();
  file.CloseFile();
  ASSERT_EQ(chmod(dir.File("disk.dat").c_str(), 0444), 0);
  // Opening a file without write permission succeeds and sets both read-only flags; only the later
  // Write raises.
  file.OpenFile();
  EXPECT_TRUE(file.ReadOnly());
  EXPECT_TRUE(file.MarkedReadOnly());
  std::string text;
  file.ReadString(text, false);
  EXPECT_EQ(text, "disk");
  ExpectEngineError(ZELTIM_WRITEERR, dir.File("disk.dat"), [&] { file.Write("x", 1); });
  file.CloseFile();
  chmod(dir.File("disk.dat").c_str(), 0644);
}

}  // namespace
}  // namespace zeltim
