#include "platform/ui/shell/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <filesystem>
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

class TShellTestUrls : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> Opened;
 public slots:
  void Open(const QUrl& Url) { Opened.push_back(Url); }
};

TEST(Shell, OpensFilesAndAddressesThroughTheDesktop) {
  TShellTestUrls Urls;
  for (const char* Scheme : {"file", "https", "mailto"})
    QDesktopServices::setUrlHandler(Scheme, &Urls, "Open");
  TTempDir Dir;
  const std::string File = Dir.File("Ek dosyası 1.pdf");
  EXPECT_TRUE(ShellOpen(File));
  EXPECT_TRUE(ShellOpen("https://example.org/hakkinda"));
  EXPECT_TRUE(ShellOpen("mailto:kalem@example.org"));
  for (const char* Scheme : {"file", "https", "mailto"}) QDesktopServices::unsetUrlHandler(Scheme);
  ASSERT_EQ(Urls.Opened.size(), 3u);
  EXPECT_EQ(Urls.Opened[0].toLocalFile().toStdString(), File);
  EXPECT_EQ(Urls.Opened[1].toString().toStdString(), "https://example.org/hakkinda");
  EXPECT_EQ(Urls.Opened[2].scheme().toStdString(), "mailto");
}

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

// Where the platform has no way of its own (the offscreen one has none), the desktop's opener
// on the PATH gets the file or the address; with no opener nothing opens, and OpenForUser
// says so in the platform's language, naming what it could not open.
TEST(Shell, OpensThroughTheDesktopsOpenerAndSaysWhenThereIsNone) {
  TTempDir Dir;
  std::filesystem::create_directories(Dir.File("açan"));
  std::filesystem::create_directories(Dir.File("boş"));
  const std::string Opened = Dir.File("açılan.txt");
  const std::string Opener = Dir.File("açan/xdg-open");
  WriteFileContents(Opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + Opened + "'\n");
  std::filesystem::permissions(Opener, std::filesystem::perms::owner_all);
  const auto OpenerGot = [&](const std::string& Target) {
    std::filesystem::remove(Opened);
    if (!ShellOpen(Target)) return std::string("(not started)");
    // The opener runs on its own; wait for what it writes (a bound only for a broken run).
    for (int I = 0; I < 1000 && ReadFileContents(Opened).empty(); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadFileContents(Opened);
  };
  const std::string File = Dir.File("Ek dosyası 1.pdf");
  {
    TPathOverride Path(Dir.File("açan"));
    EXPECT_EQ(OpenerGot(File), File);
    EXPECT_EQ(OpenerGot("https://example.org/hakkinda"), "https://example.org/hakkinda");
  }
  TPathOverride Path(Dir.File("boş"));
  EXPECT_FALSE(ShellOpen(File));
  TScriptedDialogs Dialogs;
  TDialogServiceOverride Use(Dialogs);
  EXPECT_FALSE(OpenForUser(File));
  EXPECT_FALSE(OpenForUser("https://example.org/"));
  {
    uitest::TLocaleOverride Turkish("tr_TR");
    EXPECT_FALSE(OpenForUser(File));
  }
  ASSERT_EQ(Dialogs.Requests().size(), 3u);
  EXPECT_EQ(Dialogs.Requests()[0].Text, "No program on this computer opens this file:\r\n" + File);
  EXPECT_EQ(Dialogs.Requests()[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Dialogs.Requests()[1].Text,
            "No program on this computer opens this address:\r\nhttps://example.org/");
  EXPECT_EQ(Dialogs.Requests()[2].Text, "Bu dosyayı açacak bir program bulunamadı:\r\n" + File);
}

TEST(Shell, ARecorderNotesRequestsAndStartsNothing) {
  TTempDir Dir;
  const std::string Script = Dir.File("yaz.sh");
  {
    TShellRecorder Recorder;
    EXPECT_TRUE(StartProgram(Script, {Dir.File("iz")}, Dir.Path()));
    Recorder.Answer = false;
    EXPECT_FALSE(ShellOpen("https://example.org"));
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

#include "shell_test.moc"
