/*
 * Lets widget tests act on code that blocks in a modal dialog, save window pictures and switch
 * shared settings for a while. The wait for a dialog runs on single-shot timers, so it has to be
 * registered before the call that opens the dialog. The guards put the former settings back in
 * their destructors, so nested ones of a kind must end in reverse order.
 */
#include "tests/platform/ui/support/ui_test_support.h"

#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "platform/rtl/format_settings.h"
#include "platform/ui/language/user_locale.h"
#include "tests/support/screenshot_dir.h"

namespace zplat::uitest {
namespace {

// Polls for the dialog; the limit only ends a test whose dialog never comes.
void Poll(std::function<void(QWidget*)> Act, int TriesLeft) {
  QWidget* Dialog = QApplication::activeModalWidget();
  if (Dialog != nullptr && Dialog->isVisible()) {
    Act(Dialog);
    return;
  }
  // Tries are 10 ms apart, so 3000 of them give up after about 30 seconds, and Act then never
  // runs.
  if (TriesLeft > 0)
    QTimer::singleShot(10, [Act = std::move(Act), TriesLeft] { Poll(Act, TriesLeft - 1); });
}

}  // namespace

void WhenDialogShows(std::function<void(QWidget* Dialog)> Act) {
  QTimer::singleShot(0, [Act = std::move(Act)] { Poll(Act, 3000); });
}

std::string SaveScreenshot(QWidget& Window, const std::string& Name) {
  const std::filesystem::path Folder = zeltim::test::ScreenshotDir();
  std::filesystem::create_directories(Folder);
  const std::string Path = (Folder / (Name + ".png")).string();
  ProcessEvents();
  return Window.grab().save(QString::fromStdString(Path), "PNG") ? Path : std::string();
}

void ProcessEvents() {
  // Handling events can queue more of them, so three passes give the follow-up work a chance to
  // run.
  for (int I = 0; I < 3; ++I) QApplication::processEvents();
}

TLocaleOverride::TLocaleOverride(const char* Name) {
  ApplyUserLocale(QLocale(QString::fromLatin1(Name)));
}

TLocaleOverride::~TLocaleOverride() { ApplyUserLocale(FPrevious); }

TDottedDates::TDottedDates()
    : FSeparator(FormatSettings().DateSeparator), FFormat(FormatSettings().ShortDateFormat) {
  FormatSettings().DateSeparator = '.';
  FormatSettings().ShortDateFormat = "dd.mm.yyyy";
}

TDottedDates::~TDottedDates() {
  FormatSettings().DateSeparator = FSeparator;
  FormatSettings().ShortDateFormat = FFormat;
}

}  // namespace zplat::uitest
