#include "platform/ui/shell/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cerrno>

#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/language/ui_texts.h"

namespace zplat {
namespace {

// Closes the descriptor on every path out.
class TDescriptor {
 public:
  explicit TDescriptor(int Handle) : FHandle(Handle) {}
  ~TDescriptor() {
    if (FHandle >= 0) close(FHandle);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return FHandle; }
  bool Close() {
    const int Handle = FHandle;
    FHandle = -1;
    return close(Handle) == 0;
  }

 private:
  int FHandle;
};

bool CopyContents(int From, int To) {
  char Buffer[65536];
  for (;;) {
    const ssize_t Count = read(From, Buffer, sizeof Buffer);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) return false;
    if (Count == 0) return true;
    for (ssize_t Done = 0; Done < Count;) {
      const ssize_t Written = write(To, Buffer + Done, static_cast<size_t>(Count - Done));
      if (Written < 0 && errno == EINTR) continue;
      if (Written <= 0) return false;
      Done += Written;
    }
  }
}

TShellRecorder* Recorder = nullptr;

bool IsAddress(const QString& Text) { return QUrl(Text).scheme().size() > 1; }

// The desktop's opener started directly, for platforms without a way of their own to open
// documents (the offscreen one has none).
bool StartDesktopOpener(const QString& Target) {
  const QString Opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  return !Opener.isEmpty() && QProcess::startDetached(Opener, {Target});
}

}  // namespace

TShellRecorder::TShellRecorder() : FPrevious(Recorder) { Recorder = this; }
TShellRecorder::~TShellRecorder() { Recorder = FPrevious; }

bool ShellOpen(const std::string& FileOrAddress) {
  if (Recorder != nullptr) {
    Recorder->Requests.push_back({"open", FileOrAddress, {}, {}});
    return Recorder->Answer;
  }
  const QString Text = QString::fromStdString(FileOrAddress);
  const bool Address = IsAddress(Text);
  const QString Target = Address ? Text : QFileInfo(Text).absoluteFilePath();
  // The platform's own way first: it honours the handlers the application set.
  if (QDesktopServices::openUrl(Address ? QUrl(Target) : QUrl::fromLocalFile(Target))) return true;
  return StartDesktopOpener(Target);
}

bool OpenForUser(const std::string& FileOrAddress) {
  if (ShellOpen(FileOrAddress)) return true;
  const bool Address = IsAddress(QString::fromStdString(FileOrAddress));
  MessageDlg(std::string(UiText(Address ? "No program on this computer opens this address:"
                                        : "No program on this computer opens this file:")) +
                 "\r\n" + FileOrAddress,
             TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  return false;
}

bool StartProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                  const std::string& Folder) {
  if (Recorder != nullptr) {
    Recorder->Requests.push_back({"start", Program, Arguments, Folder});
    return Recorder->Answer;
  }
  QStringList List;
  for (const std::string& Argument : Arguments) List << QString::fromStdString(Argument);
  return QProcess::startDetached(QString::fromStdString(Program), List,
                                 QString::fromStdString(Folder));
}

bool CopyFileNoReplace(const std::string& Source, const std::string& Target) {
  TDescriptor From(open(Source.c_str(), O_RDONLY | O_CLOEXEC));
  if (From.Get() < 0) return false;
  struct stat Info;
  if (fstat(From.Get(), &Info) != 0) return false;
  TDescriptor To(
      open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Info.st_mode & 0777));
  if (To.Get() < 0) return false;
  if (CopyContents(From.Get(), To.Get()) && To.Close()) return true;
  const int Error = errno;
  unlink(Target.c_str());
  errno = Error;
  return false;
}

void MoveWindow(QWidget& Window, int Left, int Top, int Width, int Height) {
  Window.setGeometry(Left, Top, Width, Height);
}

std::vector<std::string> ScreenFontFamilies() {
  std::vector<std::string> Families;
  for (const QString& Family : QFontDatabase::families()) Families.push_back(Family.toStdString());
  std::sort(Families.begin(), Families.end());
  return Families;
}

}  // namespace zplat
