/*
 * Carries requests to the desktop through Qt and POSIX calls. Opening, starting and moving first
 * look at the shared Recorder pointer and, when it is set, note the request there instead of
 * acting. An opener process stays on a shared list from just before its start until its end or
 * failed start is handled; WaitForOpeners drains that list. File copying, window placing and font
 * listing bypass the recorder, so they take effect even while one exists.
 */
#include "platform/ui/shell/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/ui/dialogs/dialog_service.h"
#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/language/ui_texts.h"

namespace zplat {
namespace {

// Closes the descriptor on every path out.
class TDescriptor {
 public:
  // Takes ownership of Handle; a negative one, from a failed open, is kept but not closed.
  explicit TDescriptor(int Handle) : FHandle(Handle) {}
  ~TDescriptor() {
    if (FHandle >= 0) close(FHandle);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Get() const { return FHandle; }
  // Closes early so that the result can be checked. The handle is cleared first, or the destructor
  // would close the same number again, which may by then belong to another file.
  bool Close() {
    const int Handle = FHandle;
    FHandle = -1;
    return close(Handle) == 0;
  }

 private:
  int FHandle;
};

// Copies until end of file, repeating calls that a signal interrupted. A write may take less than
// it was given: if 40000 of 65536 bytes go out, the next write starts at offset 40000 with the
// remaining 25536. On false, errno is that of the failed call.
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

// The innermost live recorder, or null when requests go to the desktop.
TShellRecorder* Recorder = nullptr;

// A one-letter scheme does not count, so "C:/a.txt" is taken as a path while "mailto:..." is an
// address.
bool IsAddress(const QString& Text) { return QUrl(Text).scheme().size() > 1; }

// The openers still running; each goes when it has ended and its outcome was handled.
std::vector<QProcess*>& RunningOpeners() {
  static std::vector<QProcess*> Openers;
  return Openers;
}

// Runs inside the opener's own signals, so the object is deleted later, from the event loop, and
// not while it is still emitting.
void Forget(QProcess* Opener) {
  std::vector<QProcess*>& Openers = RunningOpeners();
  Openers.erase(std::remove(Openers.begin(), Openers.end(), Opener), Openers.end());
  Opener->deleteLater();
}

// The desktop's opener, watched: its exit status tells whether the desktop had a program for
// the target. The platform's own way of opening (QDesktopServices) starts the same opener
// but drops its status, so a file nothing can show would go unreported.
void StartDesktopOpener(const QString& Target, std::function<void()> OnFailure) {
  const QString Program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (Program.isEmpty() || QCoreApplication::instance() == nullptr) {
    if (OnFailure) OnFailure();
    return;
  }
  auto* Opener = new QProcess(QCoreApplication::instance());
  Opener->setProgram(Program);
  Opener->setArguments({Target});
  // No pipes: a program the opener starts may outlive it and write where it likes.
  Opener->setStandardInputFile(QProcess::nullDevice());
  Opener->setProcessChannelMode(QProcess::ForwardedChannels);
  // Both handlers below share the one callback. A failed start emits no finished signal, so just
  // one of them gets to forget the opener and report.
  auto Failed = std::make_shared<std::function<void()>>(std::move(OnFailure));
  QObject::connect(Opener, &QProcess::finished, Opener,
                   [Opener, Failed](int Code, QProcess::ExitStatus Status) {
                     Forget(Opener);
                     if ((Code != 0 || Status != QProcess::NormalExit) && *Failed)
                       RunGuarded(*Failed);
                   });
  QObject::connect(Opener, &QProcess::errorOccurred, Opener,
                   [Opener, Failed](QProcess::ProcessError Error) {
                     // A process that ran reports its end through finished.
                     if (Error != QProcess::FailedToStart) return;
                     Forget(Opener);
                     if (*Failed) RunGuarded(*Failed);
                   });
  // Listed before the start, so that a failure reported during start() finds the opener on the
  // list; added afterwards, it would stay there as a pointer to a deleted object.
  RunningOpeners().push_back(Opener);
  Opener->start();
}

}  // namespace

// Recorders nest: the newest receives the requests, and its destructor puts back the one it found.
// They must therefore be destroyed in the reverse order of their creation.
TShellRecorder::TShellRecorder() : FPrevious(Recorder) { Recorder = this; }
TShellRecorder::~TShellRecorder() { Recorder = FPrevious; }

void ShellOpen(const std::string& FileOrAddress, std::function<void()> OnFailure) {
  if (Recorder != nullptr) {
    Recorder->Requests.push_back({"open", FileOrAddress, {}, {}});
    if (!Recorder->Answer && OnFailure) OnFailure();
    return;
  }
  const QString Text = QString::fromStdString(FileOrAddress);
  // A relative path is resolved against this program's current folder before the opener sees it.
  StartDesktopOpener(IsAddress(Text) ? Text : QFileInfo(Text).absoluteFilePath(),
                     std::move(OnFailure));
}

void OpenForUser(const std::string& FileOrAddress) {
  // The text is captured by value because the failure may arrive from the event loop, after the
  // caller's string is gone.
  ShellOpen(FileOrAddress, [FileOrAddress] {
    const bool Address = IsAddress(QString::fromStdString(FileOrAddress));
    MessageDlg(std::string(UiText(Address ? "No program on this computer opens this address:"
                                          : "No program on this computer opens this file:")) +
                   "\r\n" + FileOrAddress,
               TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  });
}

void WaitForOpeners() {
  // An opener's end is handled inside waitForFinished, which takes it off the list; one that
  // cannot be waited for has nothing more to tell.
  while (!RunningOpeners().empty()) {
    // The front is read afresh on each turn, since handling an end changes the list. The wait has
    // no time limit.
    QProcess* Opener = RunningOpeners().front();
    if (!Opener->waitForFinished(-1)) Forget(Opener);
  }
}

bool StartProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                  const std::string& Folder) {
  if (Recorder != nullptr) {
    Recorder->Requests.push_back({"start", Program, Arguments, Folder});
    return Recorder->Answer;
  }
  QStringList List;
  for (const std::string& Argument : Arguments) List << QString::fromStdString(Argument);
  // The started process is detached: it is not on the openers' list, and its exit status is not
  // seen here.
  return QProcess::startDetached(QString::fromStdString(Program), List,
                                 QString::fromStdString(Folder));
}

bool CopyFileNoReplace(const std::string& Source, const std::string& Target) {
  TDescriptor From(open(Source.c_str(), O_RDONLY | O_CLOEXEC));
  if (From.Get() < 0) return false;
  struct stat Info;
  if (fstat(From.Get(), &Info) != 0) return false;
  // O_EXCL makes the check for an existing Target and its creation one step, so a file that
  // appears in between is not overwritten. The mask keeps only the permission bits, which the
  // process's umask may reduce further.
  TDescriptor To(
      open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Info.st_mode & 0777));
  if (To.Get() < 0) return false;
  // Closing counts as part of the copy, because some write errors are reported only then.
  if (CopyContents(From.Get(), To.Get()) && To.Close()) return true;
  // unlink may change errno, so the copy's own error is kept across it.
  const int Error = errno;
  unlink(Target.c_str());
  errno = Error;
  return false;
}

void MoveWindow(QWidget& Window, int Left, int Top, int Width, int Height) {
  Window.setGeometry(Left, Top, Width, Height);
}

void StartWindowMove(QWidget& Window) {
  QWidget* TopLevel = Window.window();
  if (Recorder != nullptr) {
    Recorder->Requests.push_back({"move", TopLevel->objectName().toStdString(), {}, {}});
    return;
  }
  // A window has no handle until its native window is created; before that the call does nothing.
  if (QWindow* Handle = TopLevel->windowHandle()) Handle->startSystemMove();
}

std::vector<std::string> ScreenFontFamilies() {
  std::vector<std::string> Families;
  for (const QString& Family : QFontDatabase::families()) Families.push_back(Family.toStdString());
  // The order is by UTF-8 bytes, so capitals come before small letters: "Zapf" precedes "arial".
  std::sort(Families.begin(), Families.end());
  return Families;
}

}  // namespace zplat
