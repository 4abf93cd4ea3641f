/*
 * Zips a small folder of test files and checks the archive by reading it back with Python's
 * zipfile, an independent reader. The fixture builds the folder and hands out archivers whose
 * callbacks record started names and completions in its fields. The tests cover which files are
 * taken, and that a failed run leaves an older archive at the target as it was.
 */
#include "platform/ui/zip/zip_archiver.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// Sorted because readdir promises no order; a folder that cannot be opened gives an empty list.
std::vector<std::string> ZipFolderEntries(const std::string& Folder) {
  std::vector<std::string> Names;
  if (DIR* Dir = opendir(Folder.c_str())) {
    while (const dirent* Entry = readdir(Dir)) {
      const std::string Name = Entry->d_name;
      if (Name != "." && Name != "..") Names.push_back(Name);
    }
    closedir(Dir);
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Python's zipfile on the archive: each entry's name, whether it is deflated, and whether its
// bytes equal the file of that name in Folder; then the archive's own check.
std::string ReadBackWithZipfile(const std::string& Archive, const std::string& Folder) {
  std::string Output;
  // The two paths go in through stdin, one a line, so spaces and Turkish letters in them need no
  // quoting.
  const bool Ok = zeltim::test::RunPython(
      "import sys, zipfile, os\n"
      "archive, folder = sys.stdin.read().split('\\n')[:2]\n"
      "with zipfile.ZipFile(archive) as z:\n"
      "    for i in z.infolist():\n"
      "        same = z.read(i) == open(os.path.join(folder, i.filename), 'rb').read()\n"
      "        deflated = i.compress_type == zipfile.ZIP_DEFLATED\n"
      "        print(i.filename, 'deflated' if deflated else 'stored',\n"
      "              'equal' if same else 'DIFFERENT', 'utf8' if i.flag_bits & 0x800 else '')\n"
      "    print('test', z.testzip())\n",
      Output, Archive + "\n" + Folder + "\n");
  return Ok ? Output : "python failed: " + Output;
}

// Each test gets a new fixture, so the folder, Started and Completed begin afresh every time.
class ZipArchiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Data = Dir.File("4");
    mkdir(Data.c_str(), 0755);
    WriteFileContents(Data + "/Gelen.dat", std::string(100000, 'g') + "son");
    WriteFileContents(Data + "/Giden.DAT", "giden kayıtları");
    WriteFileContents(Data + "/ggFiles.blb", "");
    WriteFileContents(Data + "/çıktı notu.txt", "ÇĞİÖŞÜ çğıöşü");
    // This file, the hidden one and the subfolder below are there to be left out of the archive.
    WriteFileContents(Data + "/zeltim.lck", "kilit");
    WriteFileContents(Data + "/.gizli", "gizli");
    mkdir((Data + "/GelenEvrakDosyalar").c_str(), 0755);
    WriteFileContents(Data + "/GelenEvrakDosyalar/ek.pdf", "ek");
  }

  TZipArchiver Archiver(const std::string& ZipName, const std::string& Mask) {
    TZipArchiver Zip;
    Zip.ZipName = ZipName;
    Zip.FileMask = Data + "/" + Mask;
    // Written in capitals while the file on disk is in small letters, so the exclusion has to
    // ignore case.
    Zip.ExcludeList = {"ZELTIM.LCK"};
    // The callbacks hold the fixture's this, so an archiver must not outlive the test that asked
    // for it.
    Zip.OnStartZip = [this](const std::string& Name) { Started.push_back(Name); };
    Zip.OnZipComplete = [this] { ++Completed; };
    return Zip;
  }

  TTempDir Dir;
  std::string Data;
  std::vector<std::string> Started;
  int Completed = 0;
};

TEST_F(ZipArchiverTest, ZipsExactlyThePlainFilesDeflated) {
  if (zeltim::test::PythonCommand().empty()) GTEST_SKIP() << "python3 is not available";
  mkdir(Dir.File("yedek").c_str(), 0755);
  const std::string ZipName = Dir.File("yedek/krv001.zip");
  TZipArchiver Zip = Archiver(ZipName, "*.*");
  // The folder has seven entries; without the lock file, the hidden file and the subfolder, four
  // remain.
  EXPECT_EQ(Zip.Zip(), 4);
  // Python's print puts a space before the empty flag text, hence the blank after "equal". Only
  // the name with non-ASCII letters carries the UTF-8 flag.
  EXPECT_EQ(ReadBackWithZipfile(ZipName, Data),
            "Gelen.dat deflated equal \nGiden.DAT deflated equal \nggFiles.blb deflated equal \n"
            "çıktı notu.txt deflated equal utf8\ntest None\n");
  EXPECT_EQ(Started,
            (std::vector<std::string>{"Gelen.dat", "Giden.DAT", "ggFiles.blb", "çıktı notu.txt"}));
  EXPECT_EQ(Completed, 1);
  // Nothing but the archive may remain in the target folder, so a leftover working file would fail
  // here.
  EXPECT_EQ(ZipFolderEntries(Dir.File("yedek")), std::vector<std::string>{"krv001.zip"});

  // A mask ignores case; an archive inside the folder never holds itself, old or new.
  const std::string Inside = Data + "/KRV002.DAT";
  WriteFileContents(Inside, "older archive");
  TZipArchiver Masked = Archiver(Inside, "*.dat");
  // Three names match the mask, but KRV002.DAT is the archive itself, which leaves Gelen.dat and
  // Giden.DAT.
  EXPECT_EQ(Masked.Zip(), 2);
  EXPECT_EQ(ReadBackWithZipfile(Inside, Data),
            "Gelen.dat deflated equal \nGiden.DAT deflated equal \ntest None\n");
  // The second run finds a real archive under that name instead of plain text, and the count stays
  // 2.
  EXPECT_EQ(Masked.Zip(), 2);

  // No file matches: an empty archive, still a zip.
  TZipArchiver Empty = Archiver(Dir.File("yedek/bos.zip"), "*.yok");
  EXPECT_EQ(Empty.Zip(), 0);
  EXPECT_EQ(ReadBackWithZipfile(Dir.File("yedek/bos.zip"), Data), "test None\n");
}

TEST_F(ZipArchiverTest, AFileThatCannotBeReadFailsTheZipAndKeepsTheOlderArchive) {
  mkdir(Dir.File("yedek").c_str(), 0755);
  const std::string ZipName = Dir.File("yedek/krv001.zip");
  WriteFileContents(ZipName, "older archive");
  // The link's target was never made, so the folder lists the name but opening it fails, even for
  // root, whom file permissions would not stop.
  ASSERT_EQ(symlink((Data + "/silinmiş.dat").c_str(), (Data + "/Kayıp.dat").c_str()), 0);
  TZipArchiver Zip = Archiver(ZipName, "*.*");
  try {
    Zip.Zip();
    ADD_FAILURE() << "the zip succeeded";
  } catch (const EZipError& Error) {
    EXPECT_NE(Error.Message().find("Kayıp.dat"), std::string::npos) << Error.Message();
  }
  // Completion is reported for a failed run as well.
  EXPECT_EQ(Completed, 1);
  EXPECT_EQ(ReadFileContents(ZipName), "older archive");
  EXPECT_EQ(ZipFolderEntries(Dir.File("yedek")), std::vector<std::string>{"krv001.zip"});

  // A folder that does not exist is an error too, after which the completion still runs.
  TZipArchiver Missing = Archiver(ZipName, "*.*");
  Missing.FileMask = Dir.File("yok/*.*");
  EXPECT_THROW(Missing.Zip(), EZipError);
  // Both archivers count in the same fixture field, so the second failure brings it to 2.
  EXPECT_EQ(Completed, 2);
  EXPECT_EQ(ReadFileContents(ZipName), "older archive");
}

}  // namespace
}  // namespace zplat
