#include "platform/ui/shell/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "platform/ui/dialogs/scripted_dialogs.h"
#include "tests/platform/ui/support/ui_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace zplat {
namespace {

using zeltim::test::ReadFileContents;
using zeltim::test::TTempDir;
using zeltim::test::WriteFileContents;

TEST(Shell, StartsProgramsInAFolderAndReportsMissingOnes) {
  TTempDir Dir;
  const std::string Script = Dir.File("yaz.sh");
  WriteFileContents(Script, "#!/bin/sh\npwd > \"$1\"\n");
  std::filesystem::permissions(Script, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(Dir.File("iş klasörü"));
  const std::string Out = Dir.File("cikti.txt");
  ASSERT_TRUE(StartProgram(Script, {Out}, Dir.File("iş klasörü")));
  // The program runs on its own; wait for what it writes (a bound only for a broken run).
  for (int I = 0; I < 1000 && ReadFileContents(Out).empty(); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFileContents(Out), Dir.File("iş klasörü") + "\n");
  EXPECT_FALSE(StartProgram(Dir.File("olmayan.sh"), {}, Dir.Path()));
}

// Sets PATH for a while; the one before comes back whatever way the test ends.
class TPathOverride {
 public:
  explicit TPathOverride(const std::string& Path) {
    if (const char* Saved = getenv("PATH")) FSaved = Saved;
    setenv("PATH", Path.c_str(), 1);
  }
  ~TPathOverride() { setenv("PATH", FSaved.c_str(), 1); }
  TPathOverride(const TPathOverride&) = delete;
  TPathOverride& operator=(const TPathOverride&) = delete;

 private:
  std::string FSaved;
};

// The desktop's opener on the PATH gets the file or the address; when it ends in failure (as
// it does with 3 for a type the desktop has no program for) or there is none, the failure
// handler runs, and OpenForUser says so in the platform's language, naming what it could not
// open.
TEST(Shell, OpensThroughTheDesktopsOpenerAndCountsItsExitStatus) {
  TTempDir Dir;
  std::filesystem::create_directories(Dir.File("boş"));
  const std::string File = Dir.File("Ek dosyası 1.rtf");
  const std::string Address = "https://example.org/hakkinda";
  struct TCase {
    int Status;  // of the opener; -1 for none on the PATH
    const char* Locale;
    std::vector<std::string> Warnings;
  };
  const TCase Cases[] = {
      {0, "en_US", {}},
      {3,
       "en_US",
       {"No program on this computer opens this file:\r\n" + File,
        "No program on this computer opens this address:\r\n" + Address}},
      {1,
       "tr_TR",
       {"Bu dosyayı açacak bir program bulunamadı:\r\n" + File,
        "Bu adresi açacak bir program bulunamadı:\r\n" + Address}},
      {-1,
       "tr_TR",
       {"Bu dosyayı açacak bir program bulunamadı:\r\n" + File,
        "Bu adresi açacak bir program bulunamadı:\r\n" + Address}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Status);
    const std::string Folder = Dir.File("açan " + std::to_string(Case.Status));
    std::filesystem::create_directories(Folder);
    const std::string Opener = Folder + "/xdg-open";
    WriteFileContents(Opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\nexit " +
                                  std::to_string(Case.Status) + "\n");
    std::filesystem::permissions(Opener, std::filesystem::perms::owner_all);
    TPathOverride Path(Case.Status < 0 ? Dir.File("boş") : Folder);
    uitest::TLocaleOverride Locale(Case.Locale);
    TScriptedDialogs Dialogs;
    TDialogServiceOverride Use(Dialogs);
    int Failures = 0;
    ShellOpen(File, [&] { ++Failures; });
    OpenForUser(File);
    OpenForUser(Address);
    WaitForOpeners();
    EXPECT_EQ(Failures, Case.Warnings.empty() ? 0 : 1);
    std::vector<std::string> Shown;
    for (const TDialogRequest& Request : Dialogs.Requests()) {
      EXPECT_EQ(Request.Type, TMsgDlgType::mtWarning);
      Shown.push_back(Request.Text);
    }
    std::vector<std::string> Wanted = Case.Warnings;
    std::sort(Shown.begin(), Shown.end());
    std::sort(Wanted.begin(), Wanted.end());
    EXPECT_EQ(Shown, Wanted);
    // The openers run side by side: what they got, in any order.
    if (Case.Status >= 0) {
      std::multiset<std::string> Got;
      std::istringstream Lines(ReadFileContents(Opener + ".log"));
      for (std::string Line; std::getline(Lines, Line);) Got.insert(Line);
      EXPECT_EQ(Got, (std::multiset<std::string>{File, File, Address}));
    }
  }
}

TEST(Shell, ARecorderNotesRequestsAndStartsNothing) {
  TTempDir Dir;
  const std::string Script = Dir.File("yaz.sh");
  {
    TShellRecorder Recorder;
    EXPECT_TRUE(StartProgram(Script, {Dir.File("iz")}, Dir.Path()));
    Recorder.Answer = false;
    bool Failed = false;
    ShellOpen("https://example.org", [&] { Failed = true; });
    EXPECT_TRUE(Failed);
    EXPECT_EQ(Recorder.Requests,
              (std::vector<TShellRequest>{{"start", Script, {Dir.File("iz")}, Dir.Path()},
                                          {"open", "https://example.org", {}, {}}}));
  }
  // Once the recorder is gone, the real service answers again.
  EXPECT_FALSE(StartProgram(Dir.File("olmayan.sh"), {}, Dir.Path()));
}

TEST(Shell, CopiesWithoutReplacingAndLeavesNoPartialCopy) {
  TTempDir Dir;
  const std::string Source = Dir.File("kaynak.txt");
  WriteFileContents(Source, std::string(200000, 'k'));
  EXPECT_TRUE(CopyFileNoReplace(Source, Dir.File("kopya.txt")));
  EXPECT_EQ(ReadFileContents(Dir.File("kopya.txt")), std::string(200000, 'k'));

  WriteFileContents(Dir.File("var.txt"), "eski");
  errno = 0;
  EXPECT_FALSE(CopyFileNoReplace(Source, Dir.File("var.txt")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFileContents(Dir.File("var.txt")), "eski");
  EXPECT_FALSE(CopyFileNoReplace(Dir.File("yok.txt"), Dir.File("hedef.txt")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("hedef.txt")));
  // A source that fails to read midway (a folder) leaves no target behind.
  std::filesystem::create_directories(Dir.File("klasor"));
  EXPECT_FALSE(CopyFileNoReplace(Dir.File("klasor"), Dir.File("yarim.txt")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("yarim.txt")));
}

TEST(Shell, PlacesWindowsAndListsFontsSorted) {
  QWidget Window;
  MoveWindow(Window, 20, 30, 439, 409);
  EXPECT_EQ(Window.geometry(), QRect(20, 30, 439, 409));
  const std::vector<std::string> Families = ScreenFontFamilies();
  ASSERT_FALSE(Families.empty());
  EXPECT_TRUE(std::is_sorted(Families.begin(), Families.end()));
}

}  // namespace
}  // namespace zplat
