// "Ayarlar.ini": every key read with its default from what a user may have left in the file,
// hand-edited folders and slots made usable, and writes checked by Python's INI reader.
#include "app/settings/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dates/program_dates.h"
#include "app/settings/program_values.h"
#include "platform/rtl/date_time.h"
#include "tests/support/file_contents.h"
#include "tests/support/python_check.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

// The data root and the home folder in a fresh folder, the old ones back afterwards.
class SettingsFileTest : public ::testing::Test {
 protected:
  // The old HOME is copied out before setenv replaces it, because the pointer from getenv need not
  // survive that call. HOME and program_folder then name the same fresh folder, so no read or
  // write reaches the user's own files.
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) FOldHome = home;
    setenv("HOME", FDir.Path().c_str(), 1);
    program_folder = FDir.Path();
  }
  void TearDown() override {
    if (FOldHome) setenv("HOME", FOldHome->c_str(), 1);
    ClearProgramValues();
  }

  // The path ends in its delimiter, so folder names are appended to it directly.
  std::string Home() const { return FDir.Path(); }

  TTempDir FDir;
  // Stays empty when HOME was not set at all, which differs from a HOME set to an empty text.
  std::optional<std::string> FOldHome;
};

// Each case writes one file text, or none, and runs the readers over it. Bad input is never
// reported: a number that does not parse, an empty folder or a slot out of range gives the
// default.
TEST_F(SettingsFileTest, ReadsEveryKeyWithItsDefaultAndMendsHandEdits) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // nullopt: no "Ayarlar.ini" at all
    std::string auto_folder, default_folder;
    int32_t days;
    bool backup_at_exit;
    // Expected from key 3 of [AutoBackup]. Slots run from 1 to 51: 17 and 51 are kept, while 52,
    // -7 and "9x" all become 1.
    int32_t slot_of_3;
  };
  const std::string auto_default = Home() + "Evrak OTO Yedek/";
  const std::string plain_default = Home() + "Evrak Yedek/";
  // Only the end of a folder is mended: "/y/Yedek" gains a "/", and "C:\Evrak\" becomes
  // "C:\Evrak/", with the inner backslash kept.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, auto_default, plain_default, 0, true, 1},
      {"empty file", "", auto_default, plain_default, 0, true, 1},
      {"values as written",
       "[AYARLAR]\nDRKOtoBackup=/y/Oto/\nDRKDefaultBackup=/y/Elle/\nERKENUYARI=3\n"
       "OTOYEDEK=0\n[AutoBackup]\n3=17\n",
       "/y/Oto/", "/y/Elle/", 3, false, 17},
      {"unparsable numbers", "[AYARLAR]\nERKENUYARI=üç\nOTOYEDEK=evet\n[AutoBackup]\n3=9x\n",
       auto_default, plain_default, 0, true, 1},
      {"1 is true", "[AYARLAR]\nOTOYEDEK=1\n", auto_default, plain_default, 0, true, 1},
      {"2 is true", "[AYARLAR]\nOTOYEDEK=2\n", auto_default, plain_default, 0, true, 1},
      {"folder without its delimiter, slot above the rotation",
       "[AYARLAR]\nDRKOtoBackup=/y/Yedek\nDRKDefaultBackup=C:\\Evrak\\\n[AutoBackup]\n3=52\n",
       "/y/Yedek/", "C:\\Evrak/", 0, true, 1},
      {"empty folders, slot below the rotation",
       "[AYARLAR]\nDRKOtoBackup=\nDRKDefaultBackup=\n[AutoBackup]\n3=-7\n", auto_default,
       plain_default, 0, true, 1},
      {"slots at the ends of the rotation", "[AutoBackup]\n3=51\n", auto_default, plain_default, 0,
       true, 51},
      {"Turkish letters kept", "[AYARLAR]\nDRKOtoBackup=/ev/Çağrı Şükür/\n", "/ev/Çağrı Şükür/",
       plain_default, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file of the case before must go, or "missing file" would depend on its place in the
    // list. Removing a file that is not there is no error.
    std::filesystem::remove(SettingsFileName());
    if (c.file) WriteFileContents(SettingsFileName(), *c.file);
    EXPECT_EQ(ReadAutoBackupFolder(), c.auto_folder);
    EXPECT_EQ(ReadDefaultBackupFolder(), c.default_folder);
    EXPECT_EQ(ReadEarlyWarningDays(), c.days);
    EXPECT_EQ(ReadAutoBackupAtExit(), c.backup_at_exit);
    EXPECT_EQ(ReadBackupSlot(3), c.slot_of_3);
    // No case writes key 4, so the default must come back whatever key 3 holds.
    EXPECT_EQ(ReadBackupSlot(4), 1);
    // Start-up reads the same two folders, and makes no settings file of its own.
    load_backup_settings();
    EXPECT_EQ(auto_backup_folder, c.auto_folder);
    EXPECT_EQ(default_backup_folder, c.default_folder);
    // False is expected for the missing file alone; an empty file still counts as present.
    EXPECT_EQ(std::filesystem::exists(SettingsFileName()), c.file.has_value());
  }
}

// Writes through the program's own functions, then has a second INI reader parse the raw text, so
// that an error shared by the program's writer and reader would still show.
TEST_F(SettingsFileTest, WritesAreReadBackByPythonsIniReader) {
  {
    // Three quarters of a day is 18:00. The expected date carries no time, so the time part must
    // be dropped on the way to the file. The override ends with the block.
    TProgramClockOverride clock([] { return zplat::EncodeDate(2026, 9, 17) + 0.75; });
    ApplyProgramDateFormat();
    WriteAutoBackupFolder("/yedek/Çağrı/");
    WriteEarlyWarningDays(5);
    WriteAutoBackupAtExit(false);
    WriteLastBackupDate(ProgramToday());
    WriteBackupSlot(3, 10);
    WriteBackupSlot(12, 51);
    // Written a second time on purpose: the key must be replaced, not added again, since Python's
    // strict parser raises an error on a duplicate key. The expected value is the later one, 1.
    WriteAutoBackupAtExit(true);
  }
  std::string output;
  // The optionxform setting keeps the case of the keys, which Python would otherwise turn to lower
  // case, and without interpolation a percent sign is plain text.
  ASSERT_TRUE(zeltim::test::RunPython(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read_string(sys.stdin.read())
a = c["AYARLAR"]
print(a["DRKOtoBackup"], a["ERKENUYARI"], a["OTOYEDEK"], a["SONYEDEKLEME"],
      dict(c["AutoBackup"]), sep="|")
)",
                                      output, ReadFileContents(SettingsFileName())))
      << output;
  // A Python dict keeps insertion order, so this also fixes the order of the slots in the file: 3
  // before 12.
  EXPECT_EQ(output, "/yedek/Çağrı/|5|1|17.09.2026|{'3': '10', '12': '51'}\n");
  EXPECT_EQ(ReadBackupSlot(3), 10);
  EXPECT_EQ(ReadAutoBackupFolder(), "/yedek/Çağrı/");
}

}  // namespace
}  // namespace korvadin
