// The program's paths: files of the data root, a period's folders, attached files' copies
// and backup archives, each built from the program-wide folders.
#include "app/data/data_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "app/settings/program_values.h"

namespace korvadin {
namespace {

// Checks the path functions by their exact results and the naming of attached copies by a table of
// extensions. The paths hang on two program-wide folders, which SetUp fills with names holding
// blanks and Turkish letters and TearDown clears again. Both folders end in a slash, and the
// expected paths are joined on that footing.
class DataLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_folder = "/ev/ali/Korvadin Çalışma/";
    auto_backup_folder = "/ev/ali/Evrak OTO Yedek/";
  }
  // The folders are globals, so without this a later test in the same process would start with
  // these paths.
  void TearDown() override { ClearProgramValues(); }
};

TEST_F(DataLayoutTest, BuildsEveryPathFromTheProgramFolders) {
  const std::string root = "/ev/ali/Korvadin Çalışma/";
  const std::string period = root + "7/";
  struct Case {
    std::string actual, expected;
  };
  // The archive number follows a fixed "krv00" and is not padded to a width: 9 gives krv009.zip
  // and 10 gives krv0010.zip. A period's number is likewise written plainly, 12345 becoming
  // "12345/".
  const Case cases[] = {
      {PeriodsDataFile(), root + "Donem.dat"},
      {GridLayoutFile(TRegister::Incoming), root + "gelen.ini"},
      {GridLayoutFile(TRegister::Outgoing), root + "giden.ini"},
      {LetterFile(), root + "tmp.rtf"},
      {MailHandOverFile(), root + "Mail.ini"},
      {MailReportFile(), root + "Rapor.PDF"},
      {MaintenanceReportFile(), root + "BS.txt"},
      {PeriodFolder(7), period},
      {AttachmentFolder(7, TRegister::Incoming), period + "GelenEvrakDosyalar/"},
      {AttachmentFolder(7, TRegister::Outgoing), period + "GidenEvrakDosyalar/"},
      {TableDataFile(PeriodFolder(7), RegisterTable(TRegister::Incoming)), period + "Gelen.dat"},
      {TableDataFile(PeriodFolder(7), RegisterTable(TRegister::Outgoing)), period + "Giden.dat"},
      {TableDataFile(PeriodFolder(7), ATTACHMENTS_TABLE), period + "ggFiles.dat"},
      {PeriodFolder(12345), root + "12345/"},
      {BackupFolder(3), "/ev/ali/Evrak OTO Yedek/3/"},
      {BackupArchive(3, 1), "/ev/ali/Evrak OTO Yedek/3/krv001.zip"},
      {BackupArchive(3, 9), "/ev/ali/Evrak OTO Yedek/3/krv009.zip"},
      {BackupArchive(3, 10), "/ev/ali/Evrak OTO Yedek/3/krv0010.zip"},
      {BackupArchive(3, 51), "/ev/ali/Evrak OTO Yedek/3/krv0051.zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
  // The companion mail program lies beside the executable, not in the data root.
  const std::string mail = MailProgramFile();
  EXPECT_TRUE(mail.ends_with("/mirenvol.exe")) << mail;
  EXPECT_FALSE(mail.starts_with(root)) << mail;
}

TEST_F(DataLayoutTest, NamesAttachedCopiesByRowNumberAndStoredExtension) {
  struct Case {
    int32_t id;
    const char* extension;
    const char* stored;
    const char* copy;
  };
  // The dot counts towards the ten characters kept: ".abcdefghijkl" has thirteen and ends as
  // ".abcdefghi", the dot and nine letters. An empty extension leaves the bare row number, "12".
  const Case cases[] = {
      {12, ".pdf", ".pdf", "12.pdf"},
      {12, "", "", "12"},
      {12, ".ab&c", ".abc", "12.abc"},
      {5, ".%'\";*^!&x", ".x", "5.x"},
      {7, ".abcdefghijkl", ".abcdefghi", "7.abcdefghi"},
      {8, ".çğışöüÇĞİŞ", ".çğışöüÇĞİ", "8.çğışöüÇĞİ"},  // ten letters, not ten bytes
      {9, ".docx", ".docx", "9.docx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(StoredExtension(c.extension), c.stored);
    EXPECT_EQ(AttachmentCopyName(c.id, c.extension), c.copy);
  }
  // Removed characters leave nothing in their place while the blanks between them stay, so "50 * ^
  // ! & son" comes out with five blanks before "son".
  EXPECT_EQ(RemoveUnsafeCharacters("Ali'nin \"dilekçe\"; %50 * ^ ! & son"),
            "Alinin dilekçe 50     son");
}

}  // namespace
}  // namespace korvadin
